// Sending as the user does it (typing into the composer, Enter, the bubble's menu) with my
// link through the fault relay, the other person acting straight on the development
// server: a message shows at once as a bubble with a clock and the field clears; sent into
// a black hole it stays pending, goes again once the connection is back, and ends as one
// bubble with the right ticks, stored and delivered once; a refusal shows "Not sent" and
// "Try again" sends it; a message left pending by a restart goes once; the group screen
// shows its own message once although the server echoes it to the sender.
#include "chat/chat_page.h"
#include "chat/chat_routes.h"
#include "chat/composer.h"
#include "chat/message_list_view.h"
#include "core/api.h"
#include "core/config.h"
#include "core/json_body.h"
#include "core/outbox.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "groups/group_chat_page.h"
#include "widgets/message_kinds.h"
#include "widgets/record_model.h"

#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/overlay_driver.h"

#include "become_me.h"
#include "dev_server.h"
#include "peer.h"
#include "relay_server.h"
#include "overlay_input.h"

#include <socketio/client.h>

#include <QAccessible>
#include <QJsonArray>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using palvo::test::DevServer;
using palvo::test::Peer;
using palvo::test::SignedIn;
namespace input = palvo::test::input;
namespace mk = message_kinds;

namespace {

/// The rows of a conversation that hold text, as records.
QList<QJsonObject> rowsWith(const ConversationPage *page, const QString &text)
{
    QList<QJsonObject> out;
    for (const QJsonObject &m : page->messages())
        if (mk::textOf(m) == text)
            out << m;
    return out;
}

/// What a screen reader says for the bubble of a record (its time, and "Sending..." or
/// "Not sent" for one the server has not confirmed).
QString spokenRow(const ConversationPage *page, const QJsonObject &record)
{
    const QModelIndex index = page->model()->indexOf(json_body::idText(record.value(QStringLiteral("id"))));
    return page->model()->data(index, Qt::DisplayRole).toString();
}

} // namespace

class TestConfirmedSends : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<RelayServer> m_relay;
    std::unique_ptr<tk::AppRoot> m_root;
    QTemporaryDir m_dir;
    int m_accounts = 0;
    int m_files = 0;

    SignedIn account(const QString &name)
    {
        return m_server->signIn(QStringLiteral("4918%1").arg(++m_accounts, 8, 10, QLatin1Char('0')), name);
    }

    bool becomeMe(const SignedIn &me) { return palvo::test::becomeMe(me, m_relay->baseUrl()); }

    /// The program's window, its navigator the one the pages find.
    bool openWindow()
    {
        m_root = std::make_unique<tk::AppRoot>();
        m_root->resize(480, 800);
        tk::navigatorKey().install(m_root->navigator());
        m_root->show();
        return QTest::qWaitForWindowExposed(m_root.get());
    }

    template <class Page> Page *open(Page *page)
    {
        m_root->navigator()->push(page, tk::Transition::None);
        if (!QTest::qWaitFor([page] { return page->historyLoaded(); }, 5000))
            qWarning("the history did not come");
        QCoreApplication::processEvents();
        return page;
    }

    /// Types text into the composer's field and presses Enter, as the user does.
    void typeAndSend(QWidget *page, const QString &text)
    {
        auto *field = page->findChild<QWidget *>(QStringLiteral("messageField"));
        QVERIFY(field);
        input::clickAt(field);
        QTRY_VERIFY(field->hasFocus());
        input::type(field, text);
        QCOMPARE(fieldText(page), text);
        input::key(field, Qt::Key_Return);
    }

    /// What the field holds (a one-line or a multi-line field).
    static QString fieldText(QWidget *page)
    {
        const QWidget *field = page->findChild<QWidget *>(QStringLiteral("messageField"));
        const QVariant plain = field->property("plainText");
        return plain.isValid() ? plain.toString() : field->property("text").toString();
    }

    int stored(const SignedIn &me, const QString &peer, const QString &text)
    {
        int n = 0;
        for (const QJsonValue &m : m_server->get(QStringLiteral("/messages/%1/%2").arg(me.phone, peer), me.token).json().array())
            n += m.toObject().value(QStringLiteral("text")).toString() == text;
        return n;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        tk::Navigator::setAnimationsEnabled(false);
        chat_routes::routes().makeInput = composer::make;
        m_server = std::make_unique<DevServer>(QStringList{"--otp-interval", "0"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        SocketService::instance()->setOptionsHookForTesting([](sio::Options &o) {
            o.reconnectionDelayMs = 50;
            o.reconnectionDelayMaxMs = 200;
        });
        Outbox::instance()->setAckTimeoutMsForTesting(500);
    }

    void init()
    {
        prefs::setFilePathForTesting(m_dir.filePath(QStringLiteral("prefs_%1.json").arg(++m_files)));
        Outbox::instance()->setFileForTesting(m_dir.filePath(QStringLiteral("outbox_%1.json").arg(m_files)));
        Outbox::instance()->reloadForTesting();
        m_relay = std::make_unique<RelayServer>(m_server->baseUrl());
        QVERIFY(m_relay->listen());
        QVERIFY(openWindow());
    }

    void cleanup()
    {
        tk::hideBottomMessage(nullptr);
        m_root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SocketService::instance()->disconnect();
        m_relay.reset();
    }

    void blackHoledSendIsPendingThenSentOnceWithItsTicks()
    {
        const SignedIn me = account(QStringLiteral("Asha"));
        Peer peer(*m_server, QStringLiteral("491890000001"), QStringLiteral("Bala"));
        QVERIFY(peer.waitConnected());
        QVERIFY(becomeMe(me));
        auto *page = open(new ChatPage(me.phone, peer.phone(), QStringLiteral("Bala")));

        m_relay->holdAll();
        const QString text = QStringLiteral("through the hole");
        typeAndSend(page, text);
        // At once: one bubble with a clock, and the field is empty.
        QCOMPARE(rowsWith(page, text).size(), 1);
        QCOMPARE(mk::ticksOf(rowsWith(page, text).first(), true, false), mk::Ticks::Pending);
        QVERIFY2(spokenRow(page, rowsWith(page, text).first()).contains(QStringLiteral("Sending...")),
                 qPrintable(spokenRow(page, rowsWith(page, text).first())));
        QCOMPARE(fieldText(page), QString());
        // No answer within the time limit: it stays pending; nothing reached the peer.
        QTest::qWait(1200);
        QCOMPARE(mk::ticksOf(rowsWith(page, text).first(), true, false), mk::Ticks::Pending);
        QCOMPARE(peer.received(), QStringList());

        m_relay->dropAll();
        m_relay->restore();
        QTRY_COMPARE_WITH_TIMEOUT(peer.received(), QStringList{text}, 5000);
        // One bubble, the server's record, delivered to the online peer: two grey ticks.
        QTRY_VERIFY(!Outbox::isUnconfirmed(rowsWith(page, text).value(0)));
        QTest::qWait(500); // a late echo changes nothing
        const auto rows = rowsWith(page, text);
        QCOMPARE(rows.size(), 1);
        QVERIFY(!rows.first().value(QStringLiteral("cid")).toString().isEmpty());
        QTRY_COMPARE(mk::ticksOf(rowsWith(page, text).first(), true, false), mk::Ticks::Double);
        QCOMPARE(peer.received(), QStringList{text});
        QCOMPARE(stored(me, peer.phone(), text), 1);
        QVERIFY(Outbox::instance()->entries().isEmpty());
    }

    void refusalShowsNotSentAndTryAgainSends()
    {
        const SignedIn me = account(QStringLiteral("Asha"));
        QVERIFY(becomeMe(me));
        // Nobody has this number yet: the server refuses the message.
        const QString later = QStringLiteral("491890000099");
        auto *page = open(new ChatPage(me.phone, later, QStringLiteral("Chitra")));
        const QString text = QStringLiteral("are you there?");
        typeAndSend(page, text);
        QTRY_COMPARE(mk::ticksOf(rowsWith(page, text).value(0), true, false), mk::Ticks::Failed);
        QVERIFY(spokenRow(page, rowsWith(page, text).first()).contains(QStringLiteral("Not sent")));
        QCOMPARE(fieldText(page), QString());

        QVERIFY(m_server->signIn(later, QStringLiteral("Chitra")).isValid());
        const QString id = json_body::idText(rowsWith(page, text).first().value(QStringLiteral("id")));
        input::rightClickAt(page->list()->viewport(), page->list()->bubbleRect(id).center());
        QVERIFY(tk::testing::waitForOverlay(2000));
        QVERIFY(palvo::test::input::answer(QStringLiteral("menu:tryAgain")));
        QTRY_VERIFY_WITH_TIMEOUT(!rowsWith(page, text).isEmpty() && !Outbox::isUnconfirmed(rowsWith(page, text).first()),
                                 5000);
        QCOMPARE(rowsWith(page, text).size(), 1);
        QCOMPARE(mk::ticksOf(rowsWith(page, text).first(), true, false), mk::Ticks::Single);
        QCOMPARE(stored(me, later, text), 1);
    }

    void notSentCanBeDeleted()
    {
        const SignedIn me = account(QStringLiteral("Asha"));
        QVERIFY(becomeMe(me));
        auto *page = open(new ChatPage(me.phone, QStringLiteral("491890000098"), QStringLiteral("Dev")));
        typeAndSend(page, QStringLiteral("nobody"));
        QTRY_COMPARE(mk::ticksOf(rowsWith(page, QStringLiteral("nobody")).value(0), true, false), mk::Ticks::Failed);
        const QString id = json_body::idText(rowsWith(page, QStringLiteral("nobody")).first().value(QStringLiteral("id")));
        input::rightClickAt(page->list()->viewport(), page->list()->bubbleRect(id).center());
        QVERIFY(tk::testing::waitForOverlay(2000));
        QVERIFY(palvo::test::input::answer(QStringLiteral("menu:deleteUnsent")));
        QTRY_VERIFY(rowsWith(page, QStringLiteral("nobody")).isEmpty());
        QVERIFY(Outbox::instance()->entries().isEmpty());
    }

    void pendingAfterARestartGoesOnce()
    {
        const SignedIn me = account(QStringLiteral("Asha"));
        Peer peer(*m_server, QStringLiteral("491890000002"), QStringLiteral("Bala"));
        QVERIFY(peer.waitConnected());
        QVERIFY(becomeMe(me));
        {
            auto *page = open(new ChatPage(me.phone, peer.phone(), QStringLiteral("Bala")));
            // The server is out of reach: the message waits.
            SocketService::instance()->disconnect();
            typeAndSend(page, QStringLiteral("written offline"));
            QCOMPARE(rowsWith(page, QStringLiteral("written offline")).size(), 1);
            QCOMPARE(fieldText(page), QString());
        }
        m_root.reset();
        // A new start: the outbox comes from its file and the chat shows the message pending.
        Outbox::instance()->reloadForTesting();
        QCOMPARE(Outbox::instance()->entries().size(), 1);
        QVERIFY(openWindow());
        auto *page = open(new ChatPage(me.phone, peer.phone(), QStringLiteral("Bala")));
        QCOMPARE(mk::ticksOf(rowsWith(page, QStringLiteral("written offline")).value(0), true, false), mk::Ticks::Pending);

        QVERIFY(becomeMe(me)); // signed in again: it goes on the first connection
        QTRY_COMPARE_WITH_TIMEOUT(peer.received(), QStringList{QStringLiteral("written offline")}, 5000);
        QTRY_VERIFY(!Outbox::isUnconfirmed(rowsWith(page, QStringLiteral("written offline")).value(0)));
        QTest::qWait(300);
        QCOMPARE(rowsWith(page, QStringLiteral("written offline")).size(), 1);
        QCOMPARE(stored(me, peer.phone(), QStringLiteral("written offline")), 1);
    }

    void groupMessageShowsOnceThoughEchoedToMe()
    {
        const SignedIn me = account(QStringLiteral("Asha"));
        Peer peer(*m_server, QStringLiteral("491890000003"), QStringLiteral("Bala"));
        QVERIFY(peer.waitConnected());
        const auto made = m_server->post(QStringLiteral("/groups"),
                                         QJsonObject{{"creator", me.phone}, {"name", "Team"},
                                                     {"members", QJsonArray{peer.phone()}}},
                                         me.token);
        QCOMPARE(made.status, 200);
        const QString groupId = made.object().value(QStringLiteral("id")).toString();
        QVERIFY(becomeMe(me));
        auto *page = open(new GroupChatPage(me.phone, groupId, QStringLiteral("Team")));
        m_relay->holdAll();
        typeAndSend(page, QStringLiteral("hello team"));
        QCOMPARE(mk::ticksOf(rowsWith(page, QStringLiteral("hello team")).value(0), true, true), mk::Ticks::Pending);
        QTest::qWait(800);
        m_relay->dropAll();
        m_relay->restore();
        QTRY_COMPARE_WITH_TIMEOUT(peer.count(QStringLiteral("new_group_message")), 1, 5000);
        QTRY_VERIFY(!Outbox::isUnconfirmed(rowsWith(page, QStringLiteral("hello team")).value(0)));
        QTest::qWait(500);
        QCOMPARE(rowsWith(page, QStringLiteral("hello team")).size(), 1);
        // A group message shows no ticks once the server has it.
        QCOMPARE(mk::ticksOf(rowsWith(page, QStringLiteral("hello team")).first(), true, true), mk::Ticks::None);
    }
};

QTEST_MAIN(TestConfirmedSends)
#include "tst_confirmed_sends.moc"
