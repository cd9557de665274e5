// Not a test: the sticker packs page against a loopback stub, offscreen. Prints
// - the community tab with 100 packs: the time from the stub's reply to the end of the
//   first painted frame (target <= 50 ms), then the frames while the covers fill in
//   (target: none over 16 ms);
// - adding a pack of 30 stickers to this device (target <= 1 s);
// - the GIF grid with 50 animated results: the frames while they load and move for three
//   seconds (target: none over 16 ms), and how many frames the animations showed.
// A frame is everything the UI thread does in one turn: the events due, then the paint.
//
//   packs_bench [width]     (default 400)
// Run an optimised build for figures that mean something (tools/run.sh builds one).
#include "bench_timing.h"
#include "gif_maker.h"
#include "http_stub.h"
#include "program_app.h"

#include "core/api.h"
#include "core/config.h"
#include "core/documents.h"
#include "core/sticker_store.h"
#include "widgets/gif_animations.h"
#include "stickers/sticker_cells.h"
#include "stickers/sticker_packs_page.h"
#include "widgets/cell_grid.h"
#include "widgets/image_loader.h"
#include "widgets/record_list_view.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

QByteArray png(QSize size, int hue)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(hue % 360, 170, 210));
    for (int y = 0; y < size.height(); y += 8)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, QColor::fromHsv((hue + 90) % 360, 200, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

using palvo::bench::threadCpuMs;

struct Frames : palvo::bench::Frames {
    void print(const char *what) const
    {
        std::printf("%s: %lld frames, max %.2f ms, p99 %.2f ms, median %.2f ms, over 16 ms: %d (target 0); "
                    "CPU time of the UI thread per frame: max %.2f ms, over 16 ms: %d (%s)\n",
                    what, static_cast<long long>(ms.size()), ms.worst(), ms.percentile(0.99), ms.median(),
                    ms.over(16), cpuMs.worst(), cpuMs.over(16), palvo::bench::machineLoad().c_str());
    }
    void add(QWidget *widget);
};

/// One frame: the events due, then a paint of widget now; paced at 60 per second.
void Frames::add(QWidget *widget)
{
    QElapsedTimer t;
    t.start();
    const double cpu = threadCpuMs();
    QCoreApplication::processEvents();
    widget->repaint();
    const double wall = t.nsecsElapsed() / 1e6;
    ms << wall;
    cpuMs << threadCpuMs() - cpu;
    if (wall < 16)
        QThread::usleep(static_cast<unsigned long>((16 - wall) * 1000));
}

template <typename Done> Frames framesUntil(QWidget *widget, Done done, int maxMs)
{
    Frames f;
    QElapsedTimer total;
    total.start();
    while (!done() && total.elapsed() < maxMs)
        f.add(widget);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's default font, as these figures were first taken with.
    palvo::test::ProgramApp program(argc, argv, {.appFont = false});
    documents::setFolderForTesting(program.prefs().filePath(QStringLiteral("docs")));
    const int width = argc > 1 ? QByteArray(argv[1]).toInt() : 400;

    // Everything the stub serves is made before the clock starts, and the stub answers on
    // a thread of its own: at once, as a server on another machine would, and without its
    // work (writing the bodies, and on loopback the receiving side's share of the kernel's
    // work, done on the writer's thread) counted as the UI thread's.
    QHash<QByteArray, QByteArray> files;
    QJsonArray packs;
    for (int i = 0; i < 100; ++i) {
        const QByteArray cover = "cover" + QByteArray::number(i) + ".png";
        files.insert(cover, png({256, 256}, i * 37));
        packs.append(QJsonObject{{"id", i + 1},
                                 {"name", QStringLiteral("Pack number %1").arg(i + 1)},
                                 {"cover", QString::fromLatin1(cover)},
                                 {"count", 30},
                                 {"owner", QStringLiteral("Ada")},
                                 {"edit", i % 3 == 0},
                                 {"mine", i % 3 == 0}});
    }
    QJsonArray stickers;
    for (int i = 0; i < 30; ++i) {
        const QByteArray name = "sticker" + QByteArray::number(i) + ".png";
        files.insert(name, png({512, 512}, i * 53));
        stickers.append(QString::fromLatin1(name));
    }
    const QByteArray packList = QJsonDocument(packs).toJson(QJsonDocument::Compact);
    const QByteArray packFiles = QJsonDocument(QJsonObject{{"files", stickers}}).toJson(QJsonDocument::Compact);

    QThread serverThread;
    serverThread.setObjectName(QStringLiteral("stub"));
    QObject onServerThread; // what runs there is queued to this
    onServerThread.moveToThread(&serverThread);
    serverThread.start();
    HttpStub *server = nullptr;
    QMetaObject::invokeMethod(&onServerThread, [&] { server = new HttpStub; }, Qt::BlockingQueuedConnection);
    HttpStub &stub = *server;
    QJsonArray gifs;
    for (int i = 0; i < 50; ++i) {
        const QByteArray name = "gif" + QByteArray::number(i) + ".gif";
        files.insert(name, gif_maker::animated({200, 200}, 12, 8, i * 7));
        gifs.append(QJsonObject{{"url", stub.url() + QStringLiteral("/uploads/") + QString::fromLatin1(name)}});
    }
    const QByteArray gifList = QJsonDocument(gifs).toJson(QJsonDocument::Compact);

    // When the stub answered the pack list, on a clock both threads read.
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> repliedAtNs{-1};
    const auto handler = [&](const StubRequest &r) -> std::optional<StubResponse> {
        if (r.path.startsWith("/sticker_packs?")) {
            repliedAtNs = clock.nsecsElapsed();
            return StubResponse{200, packList, {{"Content-Type", "application/json"}}};
        }
        if (r.path.startsWith("/sticker_packs_admin"))
            return StubResponse{200, R"({"admin":true})", {}};
        if (r.path.startsWith("/sticker_packs/"))
            return StubResponse{200, packFiles, {{"Content-Type", "application/json"}}};
        if (r.path.startsWith("/sticker_search"))
            return StubResponse{200, gifList, {{"Content-Type", "application/json"}}};
        const QByteArray name = r.path.mid(r.path.lastIndexOf('/') + 1);
        return files.contains(name) ? StubResponse{200, files.value(name), {}} : StubResponse{404, "{}", {}};
    };
    QMetaObject::invokeMethod(server, [&] { server->setHandler(handler); }, Qt::BlockingQueuedConnection);
    config::setServerUrl(stub.url());
    sticker_packs::installRoute();

    std::printf("window width %d px\n", width);
    {
        StickerPacksPage page;
        page.resize(width, 800);
        page.show();
        auto *tab = qobject_cast<CommunityTab *>(page.currentTabWidget());
        QWidget *viewport = tab->list()->viewport();
        double firstFrameMs = -1;
        QObject::connect(tab, &CommunityTab::packsChanged, tab, [&] {
            if (firstFrameMs >= 0 || tab->packs().isEmpty())
                return;
            tab->list()->settle();
            viewport->repaint();
            firstFrameMs = (clock.nsecsElapsed() - repliedAtNs) / 1e6;
        });
        while (firstFrameMs < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        std::printf("community tab, 100 packs: reply to first painted frame %.1f ms (target <= 50)\n", firstFrameMs);
        QStringList shown; // the rows in sight: only they fetch their covers
        for (const QString &key : tab->list()->shownKeys())
            if (tab->list()->rowRect(key).intersects(viewport->rect()))
                shown << key;
        const auto coversIn = [&] {
            for (const QString &key : shown) {
                const QString cover = QStringLiteral("cover%1.png").arg(key.toInt() - 1);
                if (ImageLoader::instance()->state(cover) == ImageLoader::State::Loading ||
                    ImageLoader::instance()->state(cover) == ImageLoader::State::Unknown)
                    return false;
            }
            return true;
        };
        const Frames covers = framesUntil(viewport, coversIn, 5000);
        covers.print(qPrintable(QStringLiteral("covers filling in (%1 rows shown)").arg(shown.size())));

        QElapsedTimer add;
        add.start();
        const bool added = QCoro::waitFor(sticker_packs::addCommunityPack(QStringLiteral("1"), QStringLiteral("Pack")));
        const double addMs = add.nsecsElapsed() / 1e6;
        int saved = 0;
        for (const auto &p : QCoro::waitFor(emoji_panel::loadStickerPacks()).packs)
            if (p.id == QLatin1String("k_1"))
                saved = int(p.files.size());
        std::printf("adding a pack of 30 stickers: %.1f ms, %s, %d saved (target <= 1000)\n", addMs,
                    added ? "added" : "NOT ADDED", saved);

        page.showTab(StickerPacksPage::Gifs);
        auto *gifTab = qobject_cast<GifTab *>(page.currentTabWidget());
        CellGrid *grid = gifTab->grid();
        QCoreApplication::processEvents();
        const auto listed = [&] { return gifTab->results().size() == 50; };
        framesUntil(grid->viewport(), listed, 5000);
        // Frames while the GIFs arrive, decode and move.
        Frames moving;
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < 3000)
            moving.add(grid->viewport());
        int animated = 0;
        for (int i = 0; i < 50; ++i) {
            const QString url = gifs[i].toObject().value("url").toString();
            const int side = sticker_cells::pictureSide(grid->cellSize(), grid->devicePixelRatioF(), sticker_cells::Look::Plain);
            if (gifTab->animations()->frameCount(url, QSize(side, side)) > 1)
                ++animated;
        }
        moving.print("GIF grid, 50 animated results, 3 s");
        std::printf("GIFs decoded into moving frames: %d of 50 (the ones painted at least once)\n", animated);
    }
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
