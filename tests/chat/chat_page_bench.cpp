// Not a test: the one-to-one chat screen over a conversation of 10,000 messages, offscreen.
// Prints, against their targets:
//   - the time from the tap (the page pushed) to its first painted frame with the newest
//     messages, the history served on loopback in pages as the server serves it (≤ 200 ms,
//     median ≤ 120 ms);
//   - the time from a live "new_message" reaching the client to the frame that shows it
//     (≤ 16 ms), over the development server's socket;
//   - the time the search filter takes to answer each keystroke, laid out and painted
//     (≤ 16 ms);
//   - the time the gallery of that chat takes to build and paint (≤ 100 ms).
//
//   chat_page_bench [messages]     (default 10000)
// Run an optimised build for figures that mean something.
#include "bench_timing.h"
#include "become_me.h"
#include "chat_fixture.h"
#include "dev_server.h"
#include "http_stub.h"
#include "peer.h"

#include "chat/chat_media_page.h"
#include "chat/chat_page.h"
#include "chat/chat_tools.h"
#include "chat/conversation_logic.h"
#include "chat/message_list_view.h"
#include "core/api.h"
#include "core/config.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "start/main.h"
#include "widgets/record_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace chat_test;
using palvo::bench::PaintWatch;
using palvo::bench::report;
using palvo::bench::threadCpuMs;
using palvo::bench::waitUntil;
using palvo::test::DevServer;
using palvo::test::Peer;

namespace {

QByteArray historyJson(int count, const QString &me, const QString &peer)
{
    QJsonArray list;
    const qint64 t0 = 1714800000000;
    for (int i = 0; i < count; ++i) {
        const bool mine = i % 3 == 0;
        QString text;
        switch (i % 10) {
        case 3: text = QStringLiteral("[img]") + storedName(QChar('a' + i % 26)); break;
        case 6: text = QStringLiteral("[doc]") + storedName('d', "pdf") + QStringLiteral("|Report %1.pdf|2048").arg(i); break;
        case 8: text = QStringLiteral("See https://example.org/page/%1 for the dinner plan").arg(i); break;
        default: text = QStringLiteral("Message %1: shall we meet at the station at half past six for dinner?").arg(i);
        }
        QJsonObject m{{"id", QString::number(i + 1)}, {"from", mine ? me : peer}, {"to", mine ? peer : me},
                      {"text", text}, {"time", double(t0 + i * 60000)}};
        if (mine)
            m.insert("status", "read");
        list.append(m);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

double rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    prefs::setFilePathForTesting(dir.filePath(QStringLiteral("prefs.json")));
    QApplication::setFont(appFont());
    tk::Navigator::setAnimationsEnabled(false);

    DevServer server({QStringLiteral("--otp-interval"), QStringLiteral("0")});
    if (!server.isRunning()) {
        std::fprintf(stderr, "the development server did not start: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    const auto me = server.signIn(QStringLiteral("491700000001"), QStringLiteral("Mira"));
    const auto anna = server.signIn(QStringLiteral("491700000002"), QStringLiteral("Anna"));
    Peer peer(server.baseUrl(), anna);
    if (!peer.waitConnected())
        return 1;

    // The socket to the server; the history and the rest from a loopback stub.
    if (!palvo::test::becomeMe(me, server.baseUrl()))
        return 1;
    const PagedHistory history(historyJson(count, me.phone, anna.phone));
    HttpStub stub;
    stub.setHandler([&](const StubRequest &r) -> std::optional<StubResponse> {
        StubResponse json{200, "{}", {{"Content-Type", "application/json"}}};
        if (r.path.startsWith("/messages/"))
            json.body = history.answer(r.path);
        else if (r.path.startsWith("/online/"))
            json.body = R"({"online": true})";
        else if (r.path.startsWith("/user/"))
            json.body = R"({"name": "Anna", "photo": null})";
        else if (r.path == "/blocks")
            json.body = "[]";
        else if (r.path.startsWith("/uploads/"))
            return StubResponse{200, samplePng({600, 400}, QColor(0xFF3B7DD8)), {{"Content-Type", "image/png"}}};
        return json;
    });
    config::setServerUrl(stub.url());

    ChatWindow window({400, 760});
    QElapsedTimer clock;
    clock.start();

    // 1. The tap to the first frame with the history.
    QList<double> opens;
    QList<double> openCpus;
    ChatPage *page = nullptr;
    for (int run = 0; run < 5; ++run) {
        page = new ChatPage(me.phone, anna.phone, QStringLiteral("Anna"));
        auto *watch = new PaintWatch(page->list()->viewport());
        watch->clock = &clock;
        // The newest messages (the first page) in view.
        const int shown = std::min(count, conversation_logic::kHistoryPage);
        watch->arm([page, shown, count] {
            return page->model()->count() >= shown && page->model()->keyOf(page->model()->count() - 1) == QString::number(count);
        });
        const qint64 t0 = clock.nsecsElapsed();
        const double cpu0 = threadCpuMs();
        window.nav()->push(page, tk::Transition::None);
        if (!waitUntil([watch] { return watch->painted(); }, 10000))
            std::printf("the history did not show\n");
        opens << (watch->at - t0) / 1e6;
        openCpus << watch->cpuAt - cpu0;
        if (run < 4) {
            window.nav()->pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    report("open to first frame (10,000 messages)", opens, openCpus, 200);
    std::printf("  (median target 120 ms)\n");

    // 2. A live message: from its event to the frame that shows it.
    QList<double> lives;
    QList<double> liveCpus;
    qint64 arrived = 0;
    double arrivedCpu = 0;
    auto *socket = SocketService::instance()->socket();
    auto *watch = new PaintWatch(page->list()->viewport());
    watch->clock = &clock;
    QTest::qWait(300);
    for (int i = 0; i < 10; ++i) {
        const QString text = QStringLiteral("live %1").arg(i);
        // Registered after the page's: it runs once the page has taken the message in, so
        // the event's arrival is taken from the page's own change of the list.
        const int before = page->model()->count();
        QMetaObject::Connection c = QObject::connect(page->model(), &QAbstractItemModel::rowsAboutToBeInserted, page,
                                                     [&] {
            arrived = clock.nsecsElapsed();
            arrivedCpu = threadCpuMs();
        });
        watch->arm([page, text] {
            const auto shown = page->list()->shownKeys();
            return !shown.isEmpty() && page->model()->recordOf(shown.last()).value("text").toString() == text;
        });
        peer.send(me.phone, text);
        if (!waitUntil([watch] { return watch->painted(); }, 5000))
            std::printf("live message %d was not painted\n", i);
        QObject::disconnect(c);
        if (page->model()->count() == before + 1) {
            lives << (watch->at - arrived) / 1e6;
            liveCpus << watch->cpuAt - arrivedCpu;
        }
        QTest::qWait(50);
    }
    Q_UNUSED(socket);
    report("live message to its frame", lives, liveCpus, 16);

    // 3. The search filter, keystroke by keystroke, laid out and painted.
    QList<double> keys;
    QList<double> keyCpus;
    page->tools()->startSearch();
    QCoreApplication::processEvents();
    // A search looks at the whole conversation: it is brought in once the search opens.
    const qint64 wholeFrom = clock.nsecsElapsed();
    if (!waitUntil([page, count] { return page->model()->count() >= count; }, 10000))
        std::printf("the whole history did not arrive\n");
    std::printf("  (the whole history held %.1f ms after the search opened)\n", (clock.nsecsElapsed() - wholeFrom) / 1e6);
    QTest::qWait(100);
    QLineEdit *field = page->tools()->searchField();
    for (const QString &typed : {QStringLiteral("d"), QStringLiteral("i"), QStringLiteral("n"), QStringLiteral("n"),
                                 QStringLiteral("e"), QStringLiteral("r"), QStringLiteral(" "), QStringLiteral("p")}) {
        const qint64 t0 = clock.nsecsElapsed();
        const double cpu0 = threadCpuMs();
        QTest::keyClicks(field, typed);
        page->list()->settle();
        page->list()->viewport()->repaint();
        keys << (clock.nsecsElapsed() - t0) / 1e6;
        keyCpus << threadCpuMs() - cpu0;
        QCoreApplication::processEvents();
    }
    for (int i = 0; i < 3; ++i) {
        const qint64 t0 = clock.nsecsElapsed();
        const double cpu0 = threadCpuMs();
        QTest::keyClick(field, Qt::Key_Backspace);
        page->list()->settle();
        page->list()->viewport()->repaint();
        keys << (clock.nsecsElapsed() - t0) / 1e6;
        keyCpus << threadCpuMs() - cpu0;
        QCoreApplication::processEvents();
    }
    std::printf("  (each keystroke:");
    for (const double k : std::as_const(keys))
        std::printf(" %.1f", k);
    std::printf(" ms)\n");
    std::printf("  (%d of %d messages match \"dinne\" after three backspaces)\n", int(page->tools()->shown()->rowCount()),
                page->model()->count());
    report("search keystroke", keys, keyCpus, 16);
    page->tools()->closeSearch();

    // 4. The gallery of that chat: built, laid out and painted.
    QList<double> galleries;
    QList<double> galleryCpus;
    for (int run = 0; run < 5; ++run) {
        const qint64 t0 = clock.nsecsElapsed();
        const double cpu0 = threadCpuMs();
        auto *gallery = new ChatMediaPage(page->messages());
        window.nav()->push(gallery, tk::Transition::None);
        gallery->repaint();
        galleries << (clock.nsecsElapsed() - t0) / 1e6;
        galleryCpus << threadCpuMs() - cpu0;
        window.nav()->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    report("gallery build to first frame", galleries, galleryCpus, 100);

    // 5. Twenty different chats opened, shown and closed, one after another: what the
    // resident size keeps of them after Back, and two seconds later.
    window.nav()->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(1500);
    const double startKb = rssKb();
    for (int i = 0; i < 20; ++i) {
        auto *other = new ChatPage(me.phone, QStringLiteral("4917100000%1").arg(10 + i), QStringLiteral("Anna"));
        window.nav()->push(other, tk::Transition::None);
        waitUntil([other] { return other->historyLoaded() && other->model()->count() > 0; }, 5000);
        QTest::qWait(150); // its pictures and a few frames
        window.nav()->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double afterKb = rssKb();
    QTest::qWait(2000);
    const double laterKb = rssKb();
    std::printf("20 chats opened and closed               RSS %+.1f MB after Back, %+.1f MB 2 s later "
                "(target ≤ +2 MB; from %.1f MB)\n",
                (afterKb - startKb) / 1024, (laterKb - startKb) / 1024, startKb / 1024);
    SocketService::instance()->disconnect();
    return 0;
}
