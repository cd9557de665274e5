// Not a test: figures for the status screens, printed. The tab with 200 users' posts
// (from construction to its first painted frame, the two requests to a loopback relay
// included), the viewer's progress frames (the time one frame takes to paint and the
// spacing of the clock's ticks), and showing the next photo when the loader holds it.
// Targets: tab ≤ 50 ms, every frame ≤ 16 ms, next photo ≤ 100 ms.

#include "app_window.h"
#include "relay_server.h"

#include "core/config.h"
#include "start/main.h"
#include "status/status_stage.h"
#include "status/status_tab.h"
#include "status/status_viewer.h"
#include "widgets/image_loader.h"
#include "widgets/record_model.h"
#include "toolkit/navigator.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Builds a compact feed with an empty "mine" and one entry per user, each holding three text
// items. Ids are u*10+i, and times step back one minute per user and per item from now. Every
// third user's items are marked seen. User 7 gets phone "491520000007", its index padded to five
// digits, and the name "Person 7".
QByteArray feedOf(int users)
{
    QJsonArray others;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int u = 0; u < users; ++u) {
        QJsonArray items;
        for (int i = 0; i < 3; ++i)
            items.append(QJsonObject{{"id", u * 10 + i}, {"kind", "text"}, {"content", "post"}, {"time", double(now - (u + i) * 60000)},
                                     {"seen", u % 3 == 0}});
        others.append(QJsonObject{{"phone", QStringLiteral("4915200%1").arg(u, 5, 10, QLatin1Char('0'))},
                                  {"name", QStringLiteral("Person %1").arg(u)},
                                  {"photo", QJsonValue()},
                                  {"items", items}});
    }
    return QJsonDocument(QJsonObject{{"mine", QJsonArray{}}, {"others", others}}).toJson(QJsonDocument::Compact);
}

// Each photo is a 1080 by 1920 JPEG at quality 80 with an ellipse drawn on it. Its hue steps 37
// degrees per index, so i = 2 gets hue 74 and the photos differ.
QByteArray jpeg(int i)
{
    QImage image(1080, 1920, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
    QPainter(&image).drawEllipse(100, 100, 400, 400);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is chosen unless the environment already names one, so the bench runs
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(appFont());
    tk::Navigator::setAnimationsEnabled(false);

    const QByteArray feed = feedOf(200);
    QList<QByteArray> photos;
    for (int i = 0; i < 8; ++i)
        photos.append(jpeg(i));
    RelayServer relay(QStringLiteral("http://127.0.0.1:9"));
    // The plan answers by path: the generated feed, a null photo for any user, the generated
    // photos for uploads, and "{}" for anything else.
    relay.plan = [&](const QByteArray &, const QString &path) {
        if (path == QStringLiteral("/status/feed"))
            return RelayPlan{0, false, 200, feed};
        if (path.startsWith(QStringLiteral("/user/")))
            return RelayPlan{0, false, 200, R"({"photo":null})"};
        // "/uploads/p" is ten characters long, so mid(10, 1) is the single digit after the p.
        // "/uploads/p3.jpg" gives photos[3], and QList::value returns an empty array for an index
        // outside the list.
        if (path.startsWith(QStringLiteral("/uploads/p")))
            return RelayPlan{0, false, 200, photos.value(path.mid(10, 1).toInt())};
        return RelayPlan{0, false, 200, "{}"};
    };
    if (!relay.listen())
        return 1;
    // The client's server URL points at the relay, so the tab's requests meet the plan above.
    config::setServerUrl(relay.baseUrl());

    palvo::test::AppWindow window({412, 820});

    // 1. The tab with 200 users.
    QList<double> tabMs;
    // Each of the five rounds builds a fresh tab on a fresh page, so every round pays the full
    // construction cost.
    for (int round = 0; round < 5; ++round) {
        auto *page = new QWidget;
        auto *box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        window.show(page);
        QElapsedTimer t;
        t.start();
        auto *tab = new StatusTab(QStringLiteral("491500000001"), QStringLiteral("Ann"), page);
        box->addWidget(tab);
        page->repaint();
        // built covers the constructor and one synchronous frame. answered marks when loaded()
        // turns true, relay round trips included; it is printed but left out of the total.
        const double built = t.nsecsElapsed() / 1e6;
        if (!QTest::qWaitFor([tab] { return tab->loaded(); }, 5000))
            return 1;
        const double answered = t.nsecsElapsed() / 1e6;
        // The rows' part: the feed read into the model and the frame painted.
        QElapsedTimer rows;
        rows.start();
        // Emptying the model first makes the second reload insert all 200 users again. rowsMs
        // therefore times a full fill and repaint each round, not an update of rows already
        // present.
        tab->model()->reload({});
        tab->model()->reload(tab->others());
        page->repaint();
        const double rowsMs = rows.nsecsElapsed() / 1e6;
        tabMs.append(built + rowsMs);
        std::printf("tab round %d: %d rows; widgets and first frame %.1f ms, answers in at %.1f ms, 200 rows in and painted %.1f ms\n",
                    round, tab->model()->count(), built, answered, rowsMs);
    }
    std::sort(tabMs.begin(), tabMs.end());
    // With five sorted rounds, index size / 2 = 2 is the median and last() is the worst.
    std::printf("tab with 200 users, widgets + rows + frames (network excluded): median %.1f ms, worst %.1f ms (target 50)\n",
                tabMs[tabMs.size() / 2], tabMs.last());

    // 2. The progress clock's frames.
    QList<QJsonObject> texts;
    for (int i = 0; i < 3; ++i)
        texts.append(QJsonObject{{"id", 900 + i}, {"kind", "text"}, {"content", "A status text of a few words"}, {"time", 1.0}});
    auto *viewer = window.open(new StatusViewer(texts, QStringLiteral("Bob"), std::nullopt, true, {}, true));
    QElapsedTimer frame;
    frame.start();
    QList<double> intervals;
    QList<double> paints;
    // last starts at -1, so the first tick records only its time and adds no interval.
    qint64 last = -1;
    QObject::connect(viewer->clock(), &QVariantAnimation::valueChanged, viewer, [&] {
        const qint64 now = frame.nsecsElapsed();
        if (last >= 0)
            intervals.append((now - last) / 1e6);
        last = now;
        QElapsedTimer p;
        p.start();
        // Each tick repaints the viewer synchronously and times that paint, apart from the spacing
        // between ticks.
        viewer->repaint();
        paints.append(p.nsecsElapsed() / 1e6);
    });
    QTest::qWait(2000);
    std::sort(intervals.begin(), intervals.end());
    std::sort(paints.begin(), paints.end());
    // QList::value returns 0 on an empty list, and the isEmpty checks keep last() off an empty
    // list. A clock that never ticked therefore prints zeros.
    std::printf("progress: %lld frames in 2 s, tick spacing median %.1f ms worst %.1f ms; frame paint median %.2f ms worst %.2f ms (target 16)\n",
                qlonglong(paints.size()), intervals.value(intervals.size() / 2), intervals.isEmpty() ? 0 : intervals.last(),
                paints.value(paints.size() / 2), paints.isEmpty() ? 0 : paints.last());
    window.nav()->close(viewer);
    QTest::qWait(50);

    // 3. The next photo when the loader holds it.
    QList<QJsonObject> shots;
    for (int i = 0; i < photos.size(); ++i)
        shots.append(QJsonObject{{"id", 1000 + i}, {"kind", "img"}, {"content", QStringLiteral("p%1.jpg").arg(i)}, {"time", 1.0}});
    auto *photoViewer = window.open(new StatusViewer(shots, QStringLiteral("Bob"), std::nullopt, true, {}, true));
    // Warm the loader as the stage asks: each photo once.
    for (int i = 0; i < photos.size(); ++i) {
        if (i)
            photoViewer->next();
        if (!QTest::qWaitFor([photoViewer] { return photoViewer->stage()->showsPicture(); }, 5000))
            return 1;
    }
    QList<double> nextMs;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < photos.size() - 1; ++i) {
            // At the start of each round the viewer steps back to the first item, so the seven
            // next() calls walk from photo 0 to photo 7.
            if (i == 0)
                while (photoViewer->index() > 0)
                    photoViewer->prev();
            QElapsedTimer t;
            t.start();
            photoViewer->next();
            // showsPicture is read straight after next() with no wait, so only a photo that
            // appears synchronously counts. A step without one records 1e9 ms, which sorts last
            // and is printed as the worst.
            const bool shown = photoViewer->stage()->showsPicture();
            photoViewer->repaint();
            nextMs.append(shown ? t.nsecsElapsed() / 1e6 : 1e9);
        }
    }
    std::sort(nextMs.begin(), nextMs.end());
    // Three rounds of seven steps give 21 samples, so the median sits at index 10.
    std::printf("next photo from the loader's cache to the painted frame: median %.1f ms, worst %.1f ms (target 100)\n",
                nextMs.value(nextMs.size() / 2), nextMs.last());
    return 0;
}
