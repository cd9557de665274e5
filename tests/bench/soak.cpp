// A soak under faults: the program's services (socket service, REST, the one-to-one chat
// screen with its composer) with a conversation open, against the development server,
// while the server is killed with -9 and restarted and the network is cut, for N minutes:
//   palvo_soak [--minutes 3] [--kills 6] [--cuts 3] [--seed 1]
// My socket and my requests go through the test relay (the network: a cut holds every
// byte for 5-20 s, then drops every connection, as a network change or a NAT time-out
// does); the peer talks to the server directly and sends every 2 s, with a burst of five
// every 30 s. I type a message every 5 s into the composer and press Send, as a user does
// (a text the composer keeps after a refusal is sent again at the next turn).
// At the end the faults stop, everything settles, and it prints, for the conversation:
//   stored           messages the server holds
//   shown            distinct messages the open screen shows that the server holds
//   missing          stored, not shown
//   duplicated       shown more than once, or stored more than once for one typed text
//   lost             typed and taken by the composer, never stored
//   pending-forever  shown by the screen but never stored (a bubble that stays pending)
// Figures go to stdout; the exit code is 0 when missing, duplicated, lost and
// pending-forever are all 0.

#include "chat/chat_page.h"
#include "chat/chat_routes.h"
#include "chat/composer.h"
#include "core/api.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "become_me.h"
#include "dev_server.h"
#include "peer.h"
#include "program_app.h"
#include "relay_server.h"
#include "user_input.h"
#include "widgets/message_kinds.h"

#include "palvo/palvo_theme.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <socketio/client.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

using palvo::test::DevServer;
using palvo::test::Peer;
using palvo::test::SignedIn;

namespace {

QElapsedTimer g_clock;

void say(const QString &line)
{
    std::printf("%7.1f s  %s\n", double(g_clock.elapsed()) / 1000.0, qPrintable(line));
    std::fflush(stdout);
}

/// The composer's text, whatever kind of editor it is.
QString fieldText(QWidget *field)
{
    const QVariant plain = field->property("plainText");
    return plain.isValid() ? plain.toString() : field->property("text").toString();
}

struct Fault {
    qint64 atMs = 0;
    bool kill = false; // else a network cut
    int lengthMs = 0;  // the cut's silence, or the server's time down
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false;palvo.*.debug=false;palvo.*.info=false");
    palvo::test::ProgramApp program(argc, argv, {.appFont = false, .transitions = false});
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"minutes", "How long the faults go on.", "n", "3"});
    parser.addOption({"kills", "Server kills (-9) in that time.", "n", "6"});
    parser.addOption({"cuts", "Network cuts in that time.", "n", "3"});
    parser.addOption({"seed", "Seed of the fault times.", "n", "1"});
    parser.process(*program.app());
    const qint64 totalMs = qint64(parser.value("minutes").toDouble() * 60000);
    const int kills = parser.value("kills").toInt();
    const int cuts = parser.value("cuts").toInt();
    QRandomGenerator random(parser.value("seed").toUInt());

    tk::applyTheme(palvo_theme::palvoTheme());
    chat_routes::routes().makeInput = composer::make;
    g_clock.start();

    DevServer server({QStringLiteral("--otp-interval"), QStringLiteral("0")});
    if (!server.isRunning()) {
        say(QStringLiteral("the development server did not start: ") + server.errorText());
        return 2;
    }
    RelayServer relay(server.baseUrl());
    if (!relay.listen()) {
        say(QStringLiteral("the relay did not listen"));
        return 2;
    }
    const SignedIn me = server.signIn(QStringLiteral("919811000001"), QStringLiteral("Nila"));
    const SignedIn other = server.signIn(QStringLiteral("919811000002"), QStringLiteral("Asha"));
    Peer peer(server.baseUrl(), other);
    if (!me.isValid() || !peer.waitConnected(10000)) {
        say(QStringLiteral("could not sign in"));
        return 2;
    }
    peer.send(me.phone, QStringLiteral("p-0"));
    if (!peer.waitFor(QStringLiteral("message_sent")))
        say(QStringLiteral("the peer's first message was not confirmed"));

    if (!palvo::test::becomeMe(me, relay.baseUrl(), {}, 10000)) {
        say(QStringLiteral("my socket did not connect"));
        return 2;
    }
    tk::AppRoot root;
    root.resize(480, 800);
    tk::navigatorKey().install(root.navigator());
    root.show();
    auto *page = new ChatPage(me.phone, other.phone, other.name);
    root.navigator()->push(page, tk::Transition::None);
    if (!QTest::qWaitFor([page] { return page->historyLoaded(); }, 10000)) {
        say(QStringLiteral("the history did not load"));
        return 2;
    }
    QWidget *field = page->findChild<QWidget *>(QStringLiteral("messageField"));
    QWidget *send = page->findChild<QWidget *>(QStringLiteral("sendButton"));
    if (!field || !send) {
        say(QStringLiteral("the composer has no message field or send button"));
        return 2;
    }

    // The faults, one per slot of the run at a random moment in its first half (so they
    // never overlap), the cuts spread evenly among the kills.
    QList<Fault> faults;
    const int count = kills + cuts;
    const qint64 slot = count > 0 ? totalMs / count : totalMs;
    for (int i = 0; i < count; ++i) {
        Fault f;
        f.kill = (qint64(i + 1) * cuts) / count == (qint64(i) * cuts) / count;
        f.atMs = slot * i + qint64(random.bounded(int(std::max<qint64>(1, slot / 2))));
        f.lengthMs = f.kill ? 500 + int(random.bounded(2500))
                            : int(std::min<qint64>(5000 + random.bounded(15000), std::max<qint64>(1000, slot / 2 - 1000)));
        faults << f;
    }

    int peerSent = 1;
    int mineTyped = 0;
    QStringList typed;
    QHash<QString, int> typedTimes;
    QTimer peerTimer;
    peerTimer.setInterval(2000);
    QObject::connect(&peerTimer, &QTimer::timeout, [&] {
        const int burst = peerSent % 15 == 0 ? 5 : 1; // every 30 s a burst of five
        for (int i = 0; i < burst; ++i)
            peer.send(me.phone, QStringLiteral("p-%1").arg(peerSent++));
    });
    QTimer mineTimer;
    mineTimer.setInterval(5000);
    QObject::connect(&mineTimer, &QTimer::timeout, [&] {
        if (!tk::Navigator::isOpen(page))
            return;
        field->setFocus();
        if (fieldText(field).isEmpty()) {
            const QString text = QStringLiteral("m-%1").arg(++mineTyped);
            QTest::keyClicks(field, text);
            typed << text;
        }
        const QString before = fieldText(field);
        palvo::test::input::clickAt(send);
        QTimer::singleShot(500, [&, before] {
            if (!before.isEmpty() && fieldText(field).isEmpty())
                ++typedTimes[before];
        });
    });
    peerTimer.start();
    mineTimer.start();

    qint64 downMs = 0;
    int reconnections = 0;
    QElapsedTimer lostSince;
    QObject::connect(SocketService::instance(), &SocketService::connected, [&](bool again) {
        if (again)
            ++reconnections;
        if (lostSince.isValid()) {
            downMs = std::max(downMs, lostSince.elapsed());
            lostSince.invalidate();
        }
    });
    QObject::connect(SocketService::instance()->socket(), &sio::Client::connectedChanged, [&](bool up) {
        if (!up && !lostSince.isValid())
            lostSince.start();
    });

    const qint64 start = g_clock.elapsed();
    for (const Fault &f : std::as_const(faults)) {
        const qint64 wait = start + f.atMs - g_clock.elapsed();
        if (wait > 0)
            QTest::qWait(int(wait));
        if (f.kill) {
            say(QStringLiteral("kill -9 the server, %1 ms down").arg(f.lengthMs));
            server.kill();
            QTest::qWait(f.lengthMs);
            if (!server.restart()) {
                say(QStringLiteral("the server did not come back: ") + server.errorText());
                return 2;
            }
        } else {
            say(QStringLiteral("network cut: %1 ms silent, then every connection dropped").arg(f.lengthMs));
            relay.holdAll();
            QTest::qWait(f.lengthMs);
            relay.dropAll();
            QTest::qWait(500);
            relay.restore();
        }
    }
    const qint64 left = start + totalMs - g_clock.elapsed();
    if (left > 0)
        QTest::qWait(int(left));
    peerTimer.stop();
    mineTimer.stop();
    say(QStringLiteral("faults over; settling"));
    // What is still on its way: the socket back, resends, the last echoes.
    if (!QTest::qWaitFor([] { return SocketService::instance()->canSend(); }, 20000))
        say(QStringLiteral("my socket did not come back"));
    QTest::qWait(15000);

    // The truth: the server's copy of the conversation.
    const auto history = server.get(QStringLiteral("/messages/") + me.phone + QLatin1Char('/') + other.phone, me.token);
    if (history.status != 200) {
        say(QStringLiteral("the history did not come: %1").arg(history.status));
        return 2;
    }
    QHash<QString, int> storedTexts;
    QSet<QString> storedIds;
    for (const QJsonValue &v : history.json().array()) {
        const QJsonObject m = v.toObject();
        storedIds.insert(message_kinds::idOf(m));
        ++storedTexts[message_kinds::textOf(m)];
    }
    QHash<QString, int> shownIds;
    int pendingForever = 0;
    for (const QJsonObject &m : page->messages()) {
        const QString id = message_kinds::idOf(m);
        if (!id.isEmpty() && storedIds.contains(id))
            ++shownIds[id];
        else
            ++pendingForever; // shown, but the server never stored it
    }
    int missing = 0;
    for (const QString &id : std::as_const(storedIds))
        missing += shownIds.contains(id) ? 0 : 1;
    int duplicated = 0;
    for (auto it = shownIds.cbegin(); it != shownIds.cend(); ++it)
        duplicated += it.value() - 1;
    for (auto it = storedTexts.cbegin(); it != storedTexts.cend(); ++it)
        duplicated += it.value() - 1;
    int lost = 0;
    for (const QString &text : std::as_const(typed))
        lost += typedTimes.contains(text) && !storedTexts.contains(text) ? 1 : 0;
    int keptUnsent = 0;
    for (const QString &text : std::as_const(typed))
        keptUnsent += !typedTimes.contains(text) && !storedTexts.contains(text) ? 1 : 0;

    std::printf("\nsoak: %.1f min, %d server kills, %d network cuts, %d reconnections, longest time away %.1f s\n",
                double(totalMs) / 60000.0, kills, cuts, reconnections, double(downMs) / 1000.0);
    std::printf("  peer sent %d, I typed %d (%d still in the composer or marked not sent)\n", peerSent, mineTyped,
                keptUnsent);
    std::printf("  stored           %lld\n", qlonglong(storedIds.size()));
    std::printf("  shown            %lld\n", qlonglong(shownIds.size()));
    std::printf("  missing          %d\n", missing);
    std::printf("  duplicated       %d\n", duplicated);
    std::printf("  lost             %d\n", lost);
    std::printf("  pending-forever  %d\n", pendingForever);
    std::fflush(stdout);
    SocketService::instance()->disconnect();
    return missing == 0 && duplicated == 0 && lost == 0 && pendingForever == 0 ? 0 : 1;
}
