// Not a test: the composer's and the map's costs, offscreen, printed against their targets.
// - Typing into the composer under a list of 10,000 messages: each keystroke with the
//   frame it causes, ≤ 16 ms (the list must not lay out again).
// - The tile map with its tiles cached: the frame of every pan step and zoom step, ≤ 16 ms.
// - The Standard re-encode of a 12-megapixel photo: ≤ 400 ms, and the UI thread never
//   held for more than 50 ms meanwhile.
// Build it optimised for figures that mean something.
#include "chat_fixture.h"
#include "http_stub.h"

#include "chat/composer.h"
#include "widgets/message_field.h"
#include "chat/message_list_view.h"
#include "chat/tile_map.h"
#include "core/config.h"
#include "core/map_config.h"
#include "core/media_pick.h"
#include "widgets/image_loader.h"
#include "widgets/record_model.h"

#include <QApplication>
#include <QBuffer>
#include <QTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace chat_test;

namespace {

// worst() is the maximum and median() the upper middle of a sorted copy, both 0 when empty; for 1,
// 2, 3, 4 the median is 3.
struct Figures {
    QList<double> ms;
    void add(double v) { ms << v; }
    double worst() const { return ms.isEmpty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double median() const
    {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.isEmpty() ? 0 : s.at(s.size() / 2);
    }
};

// ok or OVER is judged by the worst figure, not the median.
void report(const char *what, const Figures &f, double target)
{
    std::printf("%-44s median %7.2f ms  worst %7.2f ms  target %5.0f ms  %s\n", what, f.median(), f.worst(), target,
                f.worst() <= target ? "ok" : "OVER");
}

// Wall time of one call in milliseconds, including any events the step processes.
double timeIt(const std::function<void()> &step)
{
    QElapsedTimer t;
    t.start();
    step();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString me = QStringLiteral("919800000001");

    // 1. Typing under a long conversation.
    {
        ChatWindow window({420, 800});
        auto *model = new RecordModel(QStringLiteral("id"), window.page());
        auto *list = window.add(new MessageListView(me, false));
        list->setMessages(model);
        QList<QJsonObject> messages;
        // Odd i are mine, so the senders alternate.
        for (int i = 0; i < 10000; ++i)
            messages << message(QString::number(i + 1), i % 2 ? me : QStringLiteral("919800000002"),
                                QStringLiteral("message number %1 with a few words in it").arg(i));
        model->reload(messages);
        auto *composer = window.add(new Composer(composer::configFor({me, QStringLiteral("919800000002"), false, {}})));
        // Laid out and painted once before timing, so the first keystroke does not pay for the
        // first layout.
        ChatWindow::settle();
        window.root()->repaint();
        composer->field()->setFocus();
        Figures keys;
        const QString text = QStringLiteral("typing a reasonably long message to see what each key costs");
        for (const QChar ch : text) {
            keys.add(timeIt([&] {
                // Each character is clicked as a Latin-1 key, then events are processed and the
                // window repainted, so the frame falls inside the timing.
                QTest::keyClick(composer->field(), ch.toLatin1());
                QCoreApplication::processEvents();
                window.root()->repaint();
            }));
        }
        report("keystroke + frame, 10,000 messages", keys, 16);
    }

    // 2. The map over cached tiles.
    {
        HttpStub stub;
        // One tile, encoded once and served for every path, so any z/x/y gets an answer.
        QImage tileImage(256, 256, QImage::Format_RGB32);
        tileImage.fill(QColor(0xFFE0E8D0));
        QByteArray tile;
        {
            QBuffer b(&tile);
            b.open(QIODevice::WriteOnly);
            tileImage.save(&b, "PNG");
        }
        stub.setHandler([tile](const StubRequest &) {
            return std::optional<StubResponse>(StubResponse{200, tile, {{"Content-Type", "image/png"}}});
        });
        // Set before the map is built.
        map_config::setTileUrlTemplate(stub.url() + QStringLiteral("/{z}/{x}/{y}.png"));
        ChatWindow window({1280, 800});
        auto *map = window.add(new TileMap);
        map->moveTo({13.08, 80.27}, 12);
        // Warm the cache for the area the steps cover, at both zooms.
        for (int round = 0; round < 3; ++round) {
            for (double z : {12.0, 13.0}) {
                for (int dx = -3; dx <= 3; ++dx) {
                    map->moveTo({13.08, 80.27 + dx * 0.08}, z);
                    map->repaint();
                    QTest::qWait(150);
                }
            }
        }
        // Back to the centre and zoom 12 before timing.
        map->moveTo({13.08, 80.27}, 12);
        Figures pans, zooms;
        for (int i = 0; i < 60; ++i)
            pans.add(timeIt([&] {
                // x steps by +8 for thirty frames then by -8; y runs 2*((i%10)-5), from -10 to 8,
                // so i = 3 gives (8, -4).
                map->panBy({i < 30 ? 8.0 : -8.0, 2.0 * ((i % 10) - 5)});
                map->repaint();
            }));
        for (int i = 0; i < 20; ++i)
            zooms.add(timeIt([&] {
                // Starts at +1 and alternates, keeping the zoom between 12 and 13, the levels
                // warmed above.
                map->zoomBy(i % 2 ? -1 : 1);
                map->repaint();
            }));
        report("map pan frame (cached tiles)", pans, 16);
        report("map zoom frame (cached tiles)", zooms, 16);
    }

    // 3. Standard re-encode of 12 megapixels.
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.jpg"));
        // 4000 by 3000 is 12 megapixels; the gradient and 400 coloured blocks keep the JPEG from
        // being trivial.
        QImage big(4000, 3000, QImage::Format_RGB32);
        QPainter p(&big);
        QLinearGradient g(0, 0, 4000, 3000);
        g.setColorAt(0, QColor(0xFF2255AA));
        g.setColorAt(1, QColor(0xFFEEAA33));
        p.fillRect(big.rect(), g);
        for (int i = 0; i < 400; ++i)
            p.fillRect(QRect((i * 97) % 4000, (i * 61) % 3000, 60, 40), QColor::fromHsv((i * 13) % 360, 200, 220));
        p.end();
        big.save(path, "JPG", 92);
        Figures encode, gaps;
        for (int i = 0; i < 5; ++i)
            encode.add(timeIt([&] { media_pick::reencodeStandardNow(path); }));
        report("Standard re-encode, 12 MP (worker time)", encode, 400);

        QElapsedTimer since;
        since.start();
        QTimer beat;
        beat.setInterval(5);
        // Every 5 ms tick records the time since the last, so a long gap is a stretch when this
        // thread was held; the first gap counts from since.start().
        QObject::connect(&beat, &QTimer::timeout, [&] {
            gaps.add(since.nsecsElapsed() / 1e6);
            since.restart();
        });
        beat.start();
        bool done = false;
        // Takes the path by value so the coroutine keeps its own copy, and reports through a
        // pointer to done, which outlives the wait.
        auto run = [](QString file, bool *finished) -> QCoro::Task<> {
            co_await media_pick::reencodeStandard(file);
            *finished = true;
        };
        run(path, &done);
        // On timeout it prints and still reports the gaps gathered so far.
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            std::printf("the re-encode did not finish\n");
        beat.stop();
        report("UI thread held during the re-encode", gaps, 50);
    }
    return 0;
}
