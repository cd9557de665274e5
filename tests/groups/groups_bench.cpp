// Not a test: the group screens at their sizes, offscreen. Prints, against their targets,
// in wall time and in the UI thread's CPU time:
//   - the group chat of 10,000 messages from 4 senders: the time from the page pushed to
//     its first painted frame with the newest messages, the history served on loopback in
//     pages as the server serves it (≤ 150 ms);
//   - a scroll through that whole list, one viewport height a frame from the top to the
//     bottom: each frame's time, laid out and painted (≤ 16 ms);
//   - the information screen of a 256-member group from its construction to its first
//     painted frame (≤ 50 ms).
//
//   palvo_groups_bench [messages]     (default 10000)
// Run an optimised build for figures that mean something.
#include "groups/group_chat_page.h"
#include "groups/group_info_page.h"

#include "app_window.h"
#include "bench_timing.h"
#include "chat_fixture.h"
#include "chat/chat_routes.h"
#include "chat/composer.h"
#include "chat/conversation_logic.h"
#include "chat/message_list_view.h"
#include "core/config.h"
#include "groups/group_info_logic.h"
#include "groups_fake.h"
#include "http_stub.h"
#include "prefs_sandbox.h"
#include "widgets/record_model.h"

#include "toolkit/app_root.h"
#include "toolkit/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>

using palvo::bench::PaintWatch;
using palvo::bench::report;
using palvo::bench::threadCpuMs;
using palvo::bench::waitUntil;

namespace {

const QString kMe = QStringLiteral("919876500001");

/// A group's history: me and three others, with names, photos, documents, links, replies
/// and the server's own lines.
QByteArray historyJson(int count)
{
    const QString others[] = {QStringLiteral("919876500002"), QStringLiteral("919876500003"),
                              QStringLiteral("919876500004")};
    const QString names[] = {QStringLiteral("Asha Nair"), QStringLiteral("Ravi Kumar"), QStringLiteral("Meera Iyer")};
    QJsonArray list;
    const qint64 t0 = 1714800000000;
    for (int i = 0; i < count; ++i) {
        const int who = i % 4; // 0: me
        const QString from = who == 0 ? kMe : others[who - 1];
        QString text;
        switch (i % 10) {
        case 3: text = QStringLiteral("[img]") + chat_test::storedName(QChar('a' + i % 26)); break;
        case 6:
            text = QStringLiteral("[doc]") + chat_test::storedName('d', "pdf") + QStringLiteral("|Plan %1.pdf|2048").arg(i);
            break;
        case 8: text = QStringLiteral("See https://example.org/trek/%1 for the route").arg(i); break;
        case 9:
            text = i % 100 == 99 ? QStringLiteral("[sys]Ravi Kumar added Meera Iyer")
                                 : QStringLiteral("Message %1: shall we meet at the bus stand at half past six?").arg(i);
            break;
        default: text = QStringLiteral("Message %1: the jeep leaves at 6:30, bring water and a rain jacket").arg(i);
        }
        QJsonObject m{{"id", QString::number(i + 1)}, {"groupId", "g1"}, {"from", from}, {"text", text},
                      {"time", double(t0 + i * 60000)}};
        if (who != 0)
            m.insert("senderName", names[who - 1]);
        if (i % 7 == 5 && i > 0) {
            m.insert("replyTo", QString::number(i));
            m.insert("replyText", QStringLiteral("Message %1: the jeep leaves at 6:30").arg(i - 1));
        }
        list.append(m);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

void benchChat(palvo::test::AppWindow &window, int count)
{
    const chat_test::PagedHistory history(historyJson(count));
    const QByteArray photo = chat_test::samplePng({600, 400}, QColor(0xFF3B7DD8));
    HttpStub stub;
    QElapsedTimer clock;
    clock.start();
    qint64 served = 0; // when the stub answered the history (it runs on the UI thread)
    stub.setHandler([&](const StubRequest &r) -> std::optional<StubResponse> {
        StubResponse json{200, "{}", {{"Content-Type", "application/json"}}};
        if (r.path.startsWith("/group_messages/")) {
            json.body = history.answer(r.path);
            served = clock.nsecsElapsed();
        }
        else if (r.path.startsWith("/group/"))
            json.body = R"({"name":"Weekend trek","photo":null})";
        else if (r.path == "/blocks")
            json.body = "[]";
        else if (r.path.startsWith("/uploads/"))
            return StubResponse{200, photo, {{"Content-Type", "image/png"}}};
        return json;
    });
    config::setServerUrl(stub.url());

    // 1. The page pushed to its first frame with the whole history.
    QList<double> opens;
    QList<double> openCpus;
    QList<double> untilServed, untilApplied, untilPainted; // the open's stretches
    GroupChatPage *page = nullptr;
    for (int run = 0; run < 6; ++run) {
        page = new GroupChatPage(kMe, QStringLiteral("g1"), QStringLiteral("Weekend trek"));
        PaintWatch watch(page->list()->viewport());
        watch.clock = &clock;
        const int newest = std::min(count, conversation_logic::kHistoryPage);
        watch.arm([page, newest, count] {
            return page->model()->count() >= newest && page->model()->keyOf(page->model()->count() - 1) == QString::number(count);
        });
        qint64 applied = 0;
        QObject::connect(page->model(), &QAbstractItemModel::rowsInserted, page,
                         [&applied, &clock] { applied = clock.nsecsElapsed(); });
        const qint64 t0 = clock.nsecsElapsed();
        const double cpu0 = threadCpuMs();
        window.nav()->push(page, tk::Transition::None);
        if (!waitUntil([&watch] { return watch.painted(); }, 10000))
            std::printf("the history did not show\n");
        if (run > 0) { // the first run warms the caches (fonts, icons, the photo)
            opens << (watch.at - t0) / 1e6;
            openCpus << watch.cpuAt - cpu0;
            untilServed << (served - t0) / 1e6;
            untilApplied << (applied - served) / 1e6;
            untilPainted << (watch.at - applied) / 1e6;
        }
        if (run < 5) {
            window.nav()->pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    report("group chat open to first frame", opens, openCpus, 150);
    const auto median = [](QList<double> s) {
        std::sort(s.begin(), s.end());
        return s.isEmpty() ? 0.0 : s.at(s.size() / 2);
    };
    std::printf("  (medians: pushed → history served %.1f ms, → received, parsed and applied %.1f ms, "
                "→ laid out and painted %.1f ms)\n",
                median(untilServed), median(untilApplied), median(untilPainted));

    // 2. From the top to the bottom, a viewport height a frame (a fast fling: every frame
    // shows rows it has not shown before).
    QTest::qWait(300);
    // The whole conversation held, as a search or a long scroll up leaves it.
    page->loadWhole();
    if (!waitUntil([page, count] { return page->model()->count() >= count; }, 10000))
        std::printf("the whole history did not arrive\n");
    MessageListView *list = page->list();
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(0);
    list->settle();
    list->viewport()->repaint();
    QList<double> frames;
    QList<double> frameCpus;
    const int step = std::max(1, list->viewport()->height());
    int guard = 0;
    while (bar->value() < bar->maximum() && guard++ < 100000) {
        const qint64 t0 = clock.nsecsElapsed();
        const double cpu0 = threadCpuMs();
        bar->setValue(std::min(bar->maximum(), bar->value() + step));
        list->settle();
        list->viewport()->repaint();
        frames << (clock.nsecsElapsed() - t0) / 1e6;
        frameCpus << threadCpuMs() - cpu0;
        QCoreApplication::processEvents();
    }
    std::printf("  (%d frames of %d px over %d messages)\n", int(frames.size()), step, page->model()->count());
    report("group chat scroll, each frame", frames, frameCpus, 16);
    window.nav()->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void benchInfo(palvo::test::AppWindow &window)
{
    // The page's own load is held unanswered: the build under test is the detail's.
    HttpStub stub;
    stub.setHandler([](const StubRequest &) { return std::optional<StubResponse>(); });
    config::setServerUrl(stub.url());
    const QByteArray body = fakeGroupDetail(256, QStringLiteral("admin"), kMe);
    QList<double> times;
    QList<double> cpus;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = threadCpuMs();
        auto *page = new GroupInfoPage(kMe, QStringLiteral("g1"));
        page->showDetail(*group_info::detailOf(body));
        window.open(page);
        // A frame as the window paints it: only what shows (a grab would paint every row).
        window.root()->window()->repaint();
        if (run > 0) { // the first run warms the caches (fonts, icons)
            times << timer.nsecsElapsed() / 1e6;
            cpus << threadCpuMs() - cpu0;
        }
        window.nav()->pop();
        QTest::qWait(20);
    }
    report("group info, 256 members, build to frame", times, cpus, 50);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    palvo::test::PrefsSandbox prefs;
    prefs.fresh();
    tk::Navigator::setAnimationsEnabled(false);
    chat_routes::routes().makeInput = composer::make; // as the program does
    palvo::test::AppWindow window({420, 900});
    window.show(new QWidget);
    benchChat(window, count);
    benchInfo(window);
    return 0;
}
