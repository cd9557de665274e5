// The one-to-one chat screen against the development server, with another account (a
// Peer) on the other side: the history and live messages, my echoed sends, delivery and
// read states, typing and presence, deletes for everyone and for me, one-time media
// opened by the peer, block, report and clear, the history merged with what came live,
// a long conversation opened at its newest page with older pages brought in as the reader
// scrolls up, and a selection deleted message by message while one request is refused.
#include "chat/chat_header.h"
#include "chat/chat_input.h"
#include "chat/chat_page.h"
#include "chat/chat_routes.h"
#include "chat/chat_tools.h"
#include "conversation_input.h"
#include "chat/message_list_view.h"
#include "chat/plain_chat_input.h"
#include "core/api.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "widgets/message_kinds.h"
#include "widgets/record_model.h"
#include "widgets/text.h"

#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/testing/overlay_driver.h"

#include "become_me.h"
#include "dev_server.h"
#include "peer.h"
#include "relay_server.h"
#include "user_input.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using palvo::test::DevServer;
using palvo::test::Peer;
using palvo::test::SignedIn;
namespace mk = message_kinds;
namespace drv = tk::testing;
namespace input = palvo::test::input;
using chat_test::fromMoreMenu;

namespace {

QStringList textsOf(const ChatPage *page)
{
    QStringList out;
    for (const QJsonObject &m : page->messages())
        out << mk::textOf(m);
    return out;
}

QJsonObject byText(const ChatPage *page, const QString &text)
{
    for (const QJsonObject &m : page->messages())
        if (mk::textOf(m) == text)
            return m;
    return {};
}

QJsonObject byId(const ChatPage *page, const QString &id)
{
    return page->model()->recordOf(id);
}

} // namespace

class TestChatPage : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<tk::AppRoot> m_root;
    QTemporaryDir m_dir;
    int m_accounts = 0;
    int m_files = 0;

    SignedIn account(const QString &name)
    {
        const QString phone = QStringLiteral("4917%1").arg(++m_accounts, 8, 10, QLatin1Char('0'));
        return m_server->signIn(phone, name);
    }

    /// The socket goes to the server; REST to restUrl when given (a relay in front of it).
    bool becomeMe(const SignedIn &me, const QString &restUrl = {})
    {
        return palvo::test::becomeMe(me, m_server->baseUrl(), restUrl);
    }

    ChatPage *open(const SignedIn &me, const SignedIn &peer, bool waitHistory = true)
    {
        auto *page = new ChatPage(me.phone, peer.phone, peer.name);
        m_root->navigator()->push(page, tk::Transition::None);
        if (waitHistory && !QTest::qWaitFor([page] { return page->historyLoaded(); }, 5000))
            qWarning("the history did not come");
        QCoreApplication::processEvents();
        return page;
    }

    /// A conversation: the peer sends first, so the two are partners.
    void exchange(Peer &peer, const SignedIn &me, const QString &text)
    {
        peer.send(me.phone, text);
        QVERIFY(peer.waitFor(QStringLiteral("message_sent")));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        tk::Navigator::setAnimationsEnabled(false);
        m_server = std::make_unique<DevServer>(QStringList{"--otp-interval", "0"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
    }

    void init()
    {
        prefs::setFilePathForTesting(m_dir.filePath(QStringLiteral("prefs_%1.json").arg(++m_files)));
        config::setServerUrl(m_server->baseUrl());
        m_root = std::make_unique<tk::AppRoot>();
        m_root->resize(480, 800);
        tk::navigatorKey().install(m_root->navigator());
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    }

    void cleanup()
    {
        SocketService::instance()->disconnect();
        m_root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        chat_routes::routes().startCall = {};
        chat_routes::routes().openContact = {};
    }

    // The history, then the peer's new message, my echoed send with its reply, and the
    // messages of a third person that belong to another conversation.
    void historyAndLiveMessages()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        const auto third = account("Tom");
        Peer peer(m_server->baseUrl(), anna);
        Peer other(m_server->baseUrl(), third);
        QVERIFY(peer.waitConnected() && other.waitConnected());
        exchange(peer, me, "first");
        exchange(peer, me, "second");
        QVERIFY(becomeMe(me));
        auto *page = open(me, anna);
        QCOMPARE(textsOf(page), (QStringList{"first", "second"}));
        QCOMPARE(page->peerName(), QStringLiteral("Anna"));

        peer.send(me.phone, "live");
        QTRY_COMPARE(textsOf(page), (QStringList{"first", "second", "live"}));
        // Each message of the peer is reported read at once (a "delivered" may come first).
        QTRY_COMPARE(peer.last("messages_status").value("status").toString(), QStringLiteral("read"));

        other.send(me.phone, "not for this chat");
        const QString second = mk::idOf(byText(page, "second"));
        QVERIFY(SocketService::instance()->sendMessage(me.phone, anna.phone, "mine", second));
        QTRY_COMPARE(textsOf(page).size(), 4);
        QCOMPARE(textsOf(page).last(), QStringLiteral("mine"));
        QCOMPARE(json_body::idText(byText(page, "mine").value("replyTo")), second);
        QVERIFY(peer.waitFor("new_message", 1));
        QTest::qWait(200);
        QVERIFY(!textsOf(page).contains("not for this chat"));
        // The newest message is in view.
        QTRY_VERIFY(page->list()->shownKeys().contains(mk::idOf(byText(page, "mine"))));
    }

    // The keyboard on the chat screen: it opens with typing going into the message field;
    // Escape ends a search first, then goes back to the screen it came from.
    void keyboardOnTheChatScreen()
    {
        using namespace palvo::test;
        const auto me = account("Mira");
        const auto anna = account("Anna");
        Peer peer(m_server->baseUrl(), anna);
        QVERIFY(peer.waitConnected());
        exchange(peer, me, "hello");
        QVERIFY(becomeMe(me));
        auto *home = new QLineEdit;
        home->setObjectName(QStringLiteral("home"));
        m_root->navigator()->push(home, tk::Transition::None);
        QTRY_VERIFY(home->hasFocus());
        auto *page = open(me, anna);
        QWidget *field = input::findByName(page, i18n::tr(QStringLiteral("Message")));
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        input::type(m_root.get(), QStringLiteral("hi"));
        QCOMPARE(qobject_cast<PlainChatInput *>(page->input())->field()->text(), QStringLiteral("hi"));

        QVERIFY(input::click(page, i18n::tr(QStringLiteral("More options"))));
        QVERIFY(tk::testing::waitForOverlay());
        QVERIFY(input::click(m_root.get(), i18n::tr(QStringLiteral("Search"))));
        QTRY_VERIFY(page->tools()->searching());
        input::key(m_root.get(), Qt::Key_Escape);
        QTRY_VERIFY(!page->tools()->searching());
        QVERIFY(tk::Navigator::isOpen(page));

        // Selecting by keyboard: the menu from the focused More button, "Select messages",
        // and the keyboard goes on in the list at the newest message, where Space selects it.
        auto *more = page->findChild<QToolButton *>(QStringLiteral("moreButton"));
        QVERIFY(more);
        more->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(more->hasFocus());
        input::key(more, Qt::Key_Space);
        QVERIFY(tk::testing::waitForOverlay());
        // Opened from the keyboard, the menu starts on its first entry: "Select messages"
        // is two below.
        for (int i = 0; i < 2; ++i)
            input::key(QApplication::focusWidget(), Qt::Key_Down);
        input::key(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(page->tools()->selecting());
        QTRY_VERIFY(page->list()->hasFocus());
        QCOMPARE(page->list()->currentIndex().row(), page->model()->rowCount() - 1);
        input::key(page->list(), Qt::Key_Space);
        QCOMPARE(page->tools()->selectedIds().size(), 1);
        page->tools()->clearSelection();
        input::key(m_root.get(), Qt::Key_Escape);
        QVERIFY(!tk::Navigator::isOpen(page));
        QCOMPARE(m_root->navigator()->top(), static_cast<QWidget *>(home));
    }

    // The plain input sends through the socket with the reply; without a connected socket
    // the text and the reply stay.
    void plainInputSends()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        Peer peer(m_server->baseUrl(), anna);
        QVERIFY(peer.waitConnected());
        exchange(peer, me, "question");
        QVERIFY(becomeMe(me));
        auto *page = open(me, anna);
        auto *input = qobject_cast<PlainChatInput *>(page->input());
        QVERIFY(input);
        const QString question = mk::idOf(byText(page, "question"));
        QVERIFY(chat_test::fromBubble(page->list(), question, "Reply"));
        QTRY_COMPARE(mk::idOf(input->replyingTo()), question);
        QVERIFY(input->field()->hasFocus());
        input::type(m_root.get(), "  answer ");
        input::key(m_root.get(), Qt::Key_Return);
        QTRY_COMPARE(textsOf(page).size(), 2);
        QCOMPARE(json_body::idText(byText(page, "answer").value("replyTo")), mk::idOf(byText(page, "question")));
        QVERIFY(input->replyingTo().isEmpty());
        QVERIFY(input->field()->text().isEmpty());

        QVERIFY(chat_test::fromBubble(page->list(), question, "Reply"));
        QTRY_VERIFY(!input->replyingTo().isEmpty());
        SocketService::instance()->disconnect();
        input::type(m_root.get(), "lost?");
        input::key(m_root.get(), Qt::Key_Return);
        QCOMPARE(input->field()->text(), QStringLiteral("lost?"));
        QVERIFY(!input->replyingTo().isEmpty());
        QCOMPARE(tk::testing::bottomMessage(), QStringLiteral("Could not connect to the server"));
    }

    // "messages_status" only raises; another person's, an unknown status and a lower one
    // change nothing.
    void statusOnlyRises()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        Peer peer(m_server->baseUrl(), anna);
        QVERIFY(peer.waitConnected());
        exchange(peer, me, "hi");
        QVERIFY(becomeMe(me));
        auto *page = open(me, anna);
        QVERIFY(SocketService::instance()->sendMessage(me.phone, anna.phone, "one"));
        QTRY_COMPARE(textsOf(page).size(), 2);
        const QString one = mk::idOf(byText(page, "one"));
        const auto status = [&] { return byId(page, one).value("status").toString(); };
        const QString start = status();
        const QJsonValue theirs = byText(page, "hi").value("status");
        QVERIFY(start == "sent" || start == "delivered" || start.isEmpty());

        QVERIFY(m_server->emitTo(me.phone, "messages_status", QJsonObject{{"by", "4900000000"}, {"status", "read"}}) > 0);
        QVERIFY(m_server->emitTo(me.phone, "messages_status", QJsonObject{{"by", anna.phone}, {"status", "seen"}}) > 0);
        QTest::qWait(300);
        QCOMPARE(status(), start);
        m_server->emitTo(me.phone, "messages_status", QJsonObject{{"by", anna.phone}, {"status", "read"}});
        QTRY_COMPARE(status(), QStringLiteral("read"));
        m_server->emitTo(me.phone, "messages_status", QJsonObject{{"by", anna.phone}, {"status", "delivered"}});
        QTest::qWait(300);
        QCOMPARE(status(), QStringLiteral("read"));
        // Only my messages are raised.
        m_server->emitTo(me.phone, "messages_status", QJsonObject{{"by", anna.phone}, {"status", "read"}});
        QTest::qWait(200);
        QCOMPARE(byText(page, "hi").value("status"), theirs);
    }

    // Each "typing" ends its own two seconds: events at 0 and 1.5 s end the indicator at 2 s.
    void typingLastsTwoSecondsPerEvent()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        Peer peer(m_server->baseUrl(), anna);
        QVERIFY(peer.waitConnected());
        exchange(peer, me, "hi");
        QVERIFY(becomeMe(me));
        auto *page = open(me, anna);
        QElapsedTimer clock;
        peer.emitEvent("typing", QJsonObject{{"from", anna.phone}, {"to", me.phone}});
        QTRY_VERIFY(page->peerTyping());
        clock.start();
        auto *status = page->header()->findChild<Text *>("peerStatus");
        QVERIFY(status && status->isVisible());
        QCOMPARE(status->data(), QStringLiteral("typing..."));
        QTest::qWait(1500 - int(clock.elapsed()));
        peer.emitEvent("typing", QJsonObject{{"from", anna.phone}, {"to", me.phone}});
        QTest::qWait(1800 - int(clock.elapsed()));
        QVERIFY(page->peerTyping());
        QTRY_VERIFY_WITH_TIMEOUT(!page->peerTyping(), 1000);
        QVERIFY2(clock.elapsed() < 2900, "the second event postponed the end");
        // Another person's typing shows nothing.
        m_server->emitTo(me.phone, "typing", QJsonObject{{"from", "4900000001"}});
        QTest::qWait(300);
        QVERIFY(!page->peerTyping());
    }

    // The link goes silent, then every connection drops (a network change): what the peer
    // sends meanwhile reaches the server but never my socket. After 2 s without a connection
    // the header says "Connecting…" in place of "online"; once the socket is back, the
    // history is loaded again and each missed message shows within 2 s, once, in order.
    void missedMessagesShowAfterTheReconnection()
    {
        SocketService::instance()->setOptionsHookForTesting([](sio::Options &o) {
            o.reconnectionDelayMs = 100;
            o.reconnectionDelayMaxMs = 300;
            o.randomizationFactor = 0;
        });
        const auto me = account("Mira");
        const auto anna = account("Anna");
        Peer peer(m_server->baseUrl(), anna);
        QVERIFY(peer.waitConnected());
        exchange(peer, me, "before");
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        config::setServerUrl(relay.baseUrl());
        Session::token = me.token;
        Session::unauthorizedHandled = false;
        SocketService::instance()->connect(me.token);
        QTRY_VERIFY(SocketService::instance()->canSend());
        auto *page = open(me, anna);
        QCOMPARE(textsOf(page), QStringList{"before"});
        QTRY_VERIFY(page->online());
        auto *status = page->header()->findChild<Text *>("peerStatus");
        QCOMPARE(status->data(), QStringLiteral("online"));

        // The opening's read report has landed: nothing on its way reads what comes next.
        QTRY_COMPARE(peer.last("messages_status").value("status").toString(), QStringLiteral("read"));
        peer.clearEvents();
        relay.holdAll();
        peer.send(me.phone, "while away 1");
        peer.send(me.phone, "while away 2");
        QVERIFY(peer.waitFor("message_sent", 2));
        relay.dropAll();
        QTRY_VERIFY(!SocketService::instance()->canSend());
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->connectionLost(), 3000);
        QVERIFY(status->isVisible());
        QCOMPARE(status->data(), QStringLiteral("Connecting…"));
            QVERIFY(!page->online());
        QCOMPARE(textsOf(page), QStringList{"before"});

        relay.restore();
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->canSend(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(page), (QStringList{"before", "while away 1", "while away 2"}), 2000);
        QVERIFY(!SocketService::instance()->connectionLost());
        QTRY_COMPARE(status->data(), QStringLiteral("online"));
        // What the open screen shows after the catch-up has been read: the sender sees it so.
        QTRY_COMPARE(peer.last("messages_status").value("status").toString(), QStringLiteral("read"));
        for (const QJsonValue &m : peer.get("/messages/" + anna.phone + "/" + me.phone).json().array())
            QCOMPARE(m.toObject().value("status").toString(), QStringLiteral("read"));
        // Once: a later event of the same message, or another reconnection, adds nothing.
        relay.dropAll();
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->canSend(), 5000);
        peer.send(me.phone, "after");
        QTRY_COMPARE(textsOf(page), (QStringList{"before", "while away 1", "while away 2", "after"}));
        QTest::qWait(300);
        QCOMPARE(textsOf(page), (QStringList{"before", "while away 1", "while away 2", "after"}));
        SocketService::instance()->setOptionsHookForTesting({});
    }

    // A server that breaks the contract's 65,536 characters: the text reaches the list (and
    // so the layout) cut with "…".
    void overlongTextsShowCut()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        QVERIFY(becomeMe(me));
        auto *page = open(me, anna);
        const QString huge(500000, QLatin1Char('x'));
        QJsonObject message{{"id", "m-huge"}, {"from", anna.phone}, {"to", me.phone}, {"text", huge},
                            {"time", 1700000000000.0}, {"status", "delivered"}};
        QCOMPARE(m_server->emitTo(me.phone, "new_message", message), 1);
        QTRY_VERIFY(!byId(page, "m-huge").isEmpty());
        QCoreApplication::processEvents();
        const QString shown = mk::textOf(byId(page, "m-huge"));
        QCOMPARE(shown.size(), 65536);
        QVERIFY(shown.endsWith(QChar(0x2026)));
    }

    // Offline before the two have a conversation; online once they do, offline when the
    // peer goes.
    void presence()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        auto peer = std::make_unique<Peer>(m_server->baseUrl(), anna);
        QVERIFY(peer->waitConnected());
        QVERIFY(becomeMe(me));
        auto *page = open(me, anna);
        QTest::qWait(300);
        QVERIFY(!page->online());
        m_root->navigator()->close(page, std::nullopt);
        QCoreApplication::processEvents();

        exchange(*peer, me, "hello");
        page = open(me, anna);
        QTRY_VERIFY(page->online());
        auto *status = page->header()->findChild<Text *>("peerStatus");
        QCOMPARE(status->data(), QStringLiteral("online"));
        peer.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!page->online(), 8000);
        QVERIFY(!status->isVisible());
    }

    // A delete for everyone through the server (never kept): the text goes and the answers
    // show the deleted text. The kept path through the event and through a reply.
    void deleteForEveryone()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        Peer peer(m_server->baseUrl(), anna);
        QVERIFY(peer.waitConnected());
        exchange(peer, me, "hi");
        QVERIFY(becomeMe(me));
        auto *page = open(me, anna);
        QVERIFY(SocketService::instance()->sendMessage(me.phone, anna.phone, "oops"));
        QTRY_VERIFY(!byText(page, "oops").isEmpty());
        const QString oops = mk::idOf(byText(page, "oops"));
        peer.send(me.phone, "what?", oops);
        QTRY_VERIFY(!byText(page, "what?").isEmpty());
        const QString answer = mk::idOf(byText(page, "what?"));

        QVERIFY(chat_test::fromBubble(page->list(), oops, "Delete for everyone"));
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Delete message?"));
        QVERIFY(input::answer("Delete"));
        QTRY_VERIFY(mk::isDeleted(byId(page, oops)));
        QCOMPARE(mk::textOf(byId(page, oops)), QString());
        QVERIFY(!byId(page, oops).contains("replyTo"));
        QCOMPARE(byId(page, answer).value("replyText").toString(), QStringLiteral("🚫 This message was deleted"));
        QVERIFY(peer.waitFor("message_deleted"));
        QCOMPARE(peer.last("message_deleted").value("kept").toBool(true), false);

        // Kept, as the event says it.
        QVERIFY(SocketService::instance()->sendMessage(me.phone, anna.phone, "keep me"));
        QTRY_VERIFY(!byText(page, "keep me").isEmpty());
        const QString keep = mk::idOf(byText(page, "keep me"));
        m_server->emitTo(me.phone, "message_deleted", QJsonObject{{"id", byId(page, keep).value("id")}, {"kept", true}});
        QTRY_VERIFY(mk::hasDelMark(byId(page, keep)));
        QCOMPARE(mk::textOf(byId(page, keep)), QStringLiteral("keep me"));
        // An id not in the list changes nothing.
        const QList<QJsonObject> before = page->messages();
        m_server->emitTo(me.phone, "message_deleted", QJsonObject{{"id", 999999}, {"kept", false}});
        QTest::qWait(200);
        QCOMPARE(page->messages(), before);
    }

    // The server's answer decides: kept, refused with its text, refused without one.
    void deleteAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("marked");
        QTest::newRow("kept") << 200 << QByteArray(R"({"kept": true})") << QString() << true;
        QTest::newRow("refused with a text") << 403 << QByteArray(R"({"error": "Too late to delete"})")
                                             << "Too late to delete" << false;
        QTest::newRow("refused, not JSON") << 500 << QByteArray("<html>oops</html>") << "Could not delete" << false;
        QTest::newRow("refused, no error") << 403 << QByteArray(R"({"reason": 1})") << "Could not delete" << false;
    }
    void deleteAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QFETCH(bool, marked);
        const auto me = account("Mira");
        const auto anna = account("Anna");
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        relay.plan = [&](const QByteArray &, const QString &path) {
            return path == "/message/delete" ? RelayPlan{0, false, status, body} : RelayPlan{};
        };
        QVERIFY(becomeMe(me, relay.baseUrl()));
        auto *page = open(me, anna);
        QVERIFY(SocketService::instance()->sendMessage(me.phone, anna.phone, "text"));
        QTRY_VERIFY(!byText(page, "text").isEmpty());
        const QString id = mk::idOf(byText(page, "text"));
        QVERIFY(chat_test::fromBubble(page->list(), id, "Delete for everyone"));
        QTRY_COMPARE(tk::testing::overlayTitle(), QStringLiteral("Delete message?"));
        QVERIFY(input::answer("Delete"));
        QTRY_COMPARE(relay.count("/message/delete"), 1);
        QTest::qWait(200);
        QCOMPARE(mk::hasDelMark(byId(page, id)), marked);
        QCOMPARE(mk::textOf(byId(page, id)), QStringLiteral("text"));
        QVERIFY(!mk::isDeleted(byId(page, id)));
        QCOMPARE(tk::testing::bottomMessage(), shown);
    }

    // Delete for me asks first, then hides on the server and removes only that message.
    void deleteForMe()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        Peer peer(m_server->baseUrl(), anna);
        QVERIFY(peer.waitConnected());
        exchange(peer, me, "one");
        exchange(peer, me, "two");
        QVERIFY(becomeMe(me));
        auto *page = open(me, anna);
        const QString one = mk::idOf(byText(page, "one"));
        QVERIFY(chat_test::fromBubble(page->list(), one, "Delete for me"));
        QTRY_COMPARE(tk::testing::overlayTitle(), QStringLiteral("Delete for me?"));
        QVERIFY(input::answer("Cancel"));
        QTest::qWait(200);
        QCOMPARE(textsOf(page).size(), 2);
        QVERIFY(chat_test::fromBubble(page->list(), one, "Delete for me"));
        QTRY_COMPARE(tk::testing::overlayTitle(), QStringLiteral("Delete for me?"));
        QVERIFY(input::answer("Delete"));
        QTRY_COMPARE(textsOf(page), QStringList{"two"});
        // Gone from my history on the server, still in the peer's.
        const auto mine = m_server->get("/messages/" + me.phone + "/" + anna.phone, me.token).json().array();
        QCOMPARE(mine.size(), 1);
        QCOMPARE(peer.get("/messages/" + anna.phone + "/" + me.phone).json().array().size(), 2);
    }

    // The peer opens my one-time photo; my card shows it opened.
    void oneTimeOpened()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        Peer peer(m_server->baseUrl(), anna);
        QVERIFY(peer.waitConnected());
        exchange(peer, me, "send it");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString name = m_server->postRaw("/upload_raw?ext=png", png, me.token).object().value("name").toString();
        QVERIFY(mk::isStoredName(name));
        QVERIFY(becomeMe(me));
        auto *page = open(me, anna);
        QVERIFY(SocketService::instance()->sendMessage(me.phone, anna.phone, "[once][img]" + name));
        QTRY_VERIFY(!byText(page, "[once][img]" + name).isEmpty());
        const QString id = mk::idOf(byText(page, "[once][img]" + name));
        QVERIFY(!mk::isOnceOpened(byId(page, id)));
        QCOMPARE(peer.post("/message/open_once", QJsonObject{{"id", byId(page, id).value("id")}}).status, 200);
        QTRY_VERIFY(mk::isOnceOpened(byId(page, id)));
    }

    // Block asks and shows the blocked bar; unblock asks nothing; report sends the English
    // reason; the peer's number in "/blocks" shows the bar from the start.
    void blockUnblockReport()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        QVERIFY(becomeMe(me));
        auto *page = open(me, anna);
        QVERIFY(!page->blocked());
        QVERIFY(page->input()->isVisible());
        QVERIFY(!page->blockedBar()->isVisible());

        QVERIFY(fromMoreMenu(page, "Block contact"));
        QTRY_COMPARE(tk::testing::overlayTitle(), QStringLiteral("Block Anna?"));
        QVERIFY(input::answer("Cancel"));
        QTest::qWait(200);
        QVERIFY(!page->blocked());
        QVERIFY(fromMoreMenu(page, "Block contact"));
        QTRY_COMPARE(tk::testing::overlayTitle(), QStringLiteral("Block Anna?"));
        QVERIFY(input::answer("Block"));
        QTRY_VERIFY(page->blocked());
        QVERIFY(page->blockedBar()->isVisible());
        QVERIFY(!page->input()->isVisible());
        QCOMPARE(tk::testing::bottomMessage(), QStringLiteral("Blocked"));
        QVERIFY(m_server->get("/blocks", me.token).json().array().contains(QJsonValue(anna.phone)));

        // Opened again: blocked from the start.
        m_root->navigator()->close(page, std::nullopt);
        page = open(me, anna);
        QTRY_VERIFY(page->blocked());
        QVERIFY(page->blockedBar()->isVisible());
        // Unblock from the bar: no question.
        QVERIFY(input::click(page->blockedBar(), i18n::tr(QStringLiteral("Unblock"))));
        QTRY_VERIFY(!page->blocked());
        QVERIFY(!tk::testing::topOverlay());
        QVERIFY(!m_server->get("/blocks", me.token).json().array().contains(QJsonValue(anna.phone)));

        tk::hideBottomMessage(page);
        QVERIFY(fromMoreMenu(page, "Report"));
        QTRY_COMPARE(tk::testing::overlayTitle(), QStringLiteral("Report Anna"));
        QStringList reasons = tk::testing::overlayActions();
        reasons.removeAll("Cancel");
        QCOMPARE(reasons, (QStringList{"Spam", "Abuse or harassment", "Fake account", "Inappropriate content", "Other"}));
        QVERIFY(input::tapOutside());
        QTest::qWait(200);
        QVERIFY(tk::testing::bottomMessage().isEmpty());
        QVERIFY(fromMoreMenu(page, "Report"));
        QTRY_COMPARE(tk::testing::overlayTitle(), QStringLiteral("Report Anna"));
        QVERIFY(input::answer("Fake account"));
        QTRY_COMPARE(tk::testing::bottomMessage(), QStringLiteral("Reported. Thank you."));
    }

    // The reasons show in the user's language; the request carries the English one.
    void reportSendsTheEnglishReason()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        QJsonObject sent;
        relay.planWithBody = [&](const RelayRequest &r) {
            if (r.path == "/report")
                sent = r.json();
            return RelayPlan{};
        };
        QVERIFY(becomeMe(me, relay.baseUrl()));
        auto *page = open(me, anna);
        AppLang::set("ar");
        QVERIFY(fromMoreMenu(page, "Report"));
        QTRY_VERIFY(tk::testing::findAction(i18n::tr("Abuse or harassment")));
        QVERIFY(input::answer(i18n::tr("Abuse or harassment")));
        QVERIFY(i18n::tr("Abuse or harassment") != "Abuse or harassment");
        QTRY_COMPARE(sent.value("reason").toString(), QStringLiteral("Abuse or harassment"));
        QCOMPARE(sent.value("phone").toString(), anna.phone);
        QTRY_COMPARE(tk::testing::bottomMessage(), i18n::tr("Reported. Thank you."));
        AppLang::set("en");
    }

    // Clearing asks, then empties the list only when the server agrees.
    void clearChat()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        Peer peer(m_server->baseUrl(), anna);
        QVERIFY(peer.waitConnected());
        exchange(peer, me, "one");
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        bool refuse = true;
        relay.plan = [&](const QByteArray &, const QString &path) {
            return path == "/chat/clear" && refuse ? RelayPlan{0, false, 500, "{}"} : RelayPlan{};
        };
        QVERIFY(becomeMe(me, relay.baseUrl()));
        auto *page = open(me, anna);
        QVERIFY(fromMoreMenu(page, "Clear chat"));
        QTRY_COMPARE(tk::testing::overlayTitle(), QStringLiteral("Clear chat?"));
        QVERIFY(input::answer("Clear"));
        QTRY_COMPARE(relay.count("/chat/clear"), 1);
        QTest::qWait(200);
        QCOMPARE(textsOf(page), QStringList{"one"});
        QVERIFY(tk::testing::bottomMessage().isEmpty());
        refuse = false;
        QVERIFY(fromMoreMenu(page, "Clear chat"));
        QTRY_COMPARE(tk::testing::overlayTitle(), QStringLiteral("Clear chat?"));
        QVERIFY(input::tapOutside());
        QTest::qWait(200);
        QCOMPARE(relay.count("/chat/clear"), 1);
        QVERIFY(fromMoreMenu(page, "Clear chat"));
        QTRY_COMPARE(tk::testing::overlayTitle(), QStringLiteral("Clear chat?"));
        QVERIFY(input::answer("Clear"));
        QTRY_VERIFY(textsOf(page).isEmpty());
        QVERIFY(m_server->get("/messages/" + me.phone + "/" + anna.phone, me.token).json().array().isEmpty());
    }

    // A message that arrives while the history is on its way stands after the history.
    void historyMergedWithLive()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        Peer peer(m_server->baseUrl(), anna);
        QVERIFY(peer.waitConnected());
        exchange(peer, me, "old 1");
        exchange(peer, me, "old 2");
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        relay.plan = [](const QByteArray &, const QString &path) {
            return path.startsWith("/messages/") ? RelayPlan{0, true} : RelayPlan{};
        };
        QVERIFY(becomeMe(me, relay.baseUrl()));
        auto *page = open(me, anna, false);
        QTRY_COMPARE(relay.heldCount(), 1);
        peer.send(me.phone, "live");
        QTRY_COMPARE(textsOf(page), QStringList{"live"});
        relay.releaseHeld();
        QTRY_VERIFY(page->historyLoaded());
        QTRY_COMPARE(textsOf(page), (QStringList{"old 1", "old 2", "live"}));
    }

    // A long conversation opens at its newest page, its newest message in view; the wheel
    // up brings the older pages in above what is read, which stays where it is on screen,
    // until the first message. A search, opened from the menu, looks through all of it.
    void longHistoryInPages()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        Peer peer(m_server->baseUrl(), anna);
        QVERIFY(peer.waitConnected());
        const int total = 230;
        for (int i = 0; i < total; ++i)
            peer.send(me.phone, QStringLiteral("m%1").arg(i));
        QVERIFY(peer.waitFor(QStringLiteral("message_sent"), total, 20000));
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        bool holdOlder = false;
        relay.plan = [&holdOlder](const QByteArray &, const QString &path) {
            return holdOlder && path.contains("before=") ? RelayPlan{0, true} : RelayPlan{};
        };
        QVERIFY(becomeMe(me, relay.baseUrl()));
        auto *page = open(me, anna);
        QCOMPARE(textsOf(page).size(), 100);
        QCOMPARE(textsOf(page).first(), QStringLiteral("m130"));
        QCOMPARE(textsOf(page).last(), QStringLiteral("m229"));
        QVERIFY(page->hasOlder());
        MessageListView *list = page->list();
        const QString newest = page->model()->keyOf(99);
        QTRY_VERIFY(list->viewport()->rect().contains(list->rowRect(newest)));
        auto *newestButton = list->findChild<QAbstractButton *>(QStringLiteral("newestButton"));
        QVERIFY(newestButton);
        QVERIFY(!newestButton->isVisible());

        // Up to the top of the first page while the next one is held on its way.
        holdOlder = true;
        const QPoint middle = list->viewport()->rect().center();
        QTRY_VERIFY_WITH_TIMEOUT((palvo::test::input::wheelAt(list->viewport(), middle, 120, 5),
                                  list->verticalScrollBar()->value() == 0),
                                 10000);
        QTRY_COMPARE(relay.heldCount(), 1);
        const QString oldestHeld = page->model()->keyOf(0);
        const QRect before = list->rowRect(oldestHeld);
        relay.releaseHeld();
        QTRY_COMPARE(textsOf(page).size(), 200);
        QCOMPARE(textsOf(page).first(), QStringLiteral("m30"));
        list->settle();
        QCOMPARE(list->rowRect(oldestHeld), before);

        // The last page: the conversation's first message, and nothing more is asked for.
        holdOlder = false;
        QTRY_VERIFY_WITH_TIMEOUT((palvo::test::input::wheelAt(list->viewport(), middle, 120, 5),
                                  textsOf(page).size() == total),
                                 10000);
        QCOMPARE(textsOf(page).first(), QStringLiteral("m0"));
        QVERIFY(!page->hasOlder());
        const int asked = relay.count(QStringLiteral("/messages/"));
        palvo::test::input::wheelAt(list->viewport(), middle, 120, 5);
        QTest::qWait(200);
        QCOMPARE(relay.count(QStringLiteral("/messages/")), asked);

        // Far from the newest message, one press takes the reader back to it, and the
        // button goes once it is in view.
        QVERIFY(!list->viewport()->rect().intersects(list->rowRect(newest)));
        QTRY_VERIFY(newestButton->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(newestButton)->text(QAccessible::Name),
                 i18n::tr(QStringLiteral("Newest messages")));
        QVERIFY(list->rect().contains(newestButton->geometry()));
        palvo::test::input::clickAt(newestButton);
        QTRY_VERIFY(list->viewport()->rect().contains(list->rowRect(newest)));
        QTRY_VERIFY(!newestButton->isVisible());
        QCOMPARE(list->currentIndex().row(), total - 1);

        // Another open of the chat: the newest page, then the whole of it for a search.
        m_root->navigator()->pop();
        page = open(me, anna);
        QCOMPARE(textsOf(page).size(), 100);
        QVERIFY(palvo::test::input::click(m_root.get(), i18n::tr(QStringLiteral("More options"))));
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        QVERIFY(input::clickOn(drv::findAction(QStringLiteral("menuSearch"), m_root.get())));
        QTRY_VERIFY(page->tools()->searching());
        palvo::test::input::type(m_root.get(), QStringLiteral("m1"));
        // m1, m10…m19, m100…m199
        QTRY_COMPARE(page->tools()->shown()->rowCount(), 111);
        QCOMPARE(textsOf(page).size(), total);
    }

    // A selection of three of my messages deleted for everyone while the second request is
    // refused: the first and third apply, the second stays, nothing is said.
    void selectionDeleteWithRefusal()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        Peer peer(m_server->baseUrl(), anna);
        QVERIFY(peer.waitConnected());
        exchange(peer, me, "theirs");
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        QString refused;
        relay.planWithBody = [&](const RelayRequest &r) {
            return r.path == "/message/delete" && json_body::idText(r.json().value("id")) == refused
                       ? RelayPlan{0, false, 403, R"({"error": "No"})"}
                       : RelayPlan{};
        };
        QVERIFY(becomeMe(me, relay.baseUrl()));
        auto *page = open(me, anna);
        for (const char *t : {"m1", "m2", "m3"})
            QVERIFY(SocketService::instance()->sendMessage(me.phone, anna.phone, t));
        QTRY_COMPARE(textsOf(page).size(), 4);
        const QString m1 = mk::idOf(byText(page, "m1")), m2 = mk::idOf(byText(page, "m2")),
                      m3 = mk::idOf(byText(page, "m3"));
        refused = m2;

        ChatTools *tools = page->tools();
        MessageListView *list = page->list();
        // A click on a message while selecting marks it (or unmarks it).
        const auto tap = [&](const QString &id) { QVERIFY(chat_test::tapMessage(list, id)); };
        QVERIFY(fromMoreMenu(page, "Select messages"));
        QTRY_VERIFY(page->header()->shownBar()->objectName() == "selectionBar");
        QCOMPARE(page->header()->selectionTitle()->data(), QStringLiteral("Select messages"));
        QVERIFY(!page->header()->deleteButton()->isEnabled());
        // The peer's message offers only "Delete for me".
        const QString theirs = mk::idOf(byText(page, "theirs"));
        tap(theirs);
        for (const QString &id : {m3, m1, m2})
            tap(id);
        QCOMPARE(page->header()->selectionTitle()->data(), QStringLiteral("4 selected"));
        QVERIFY(input::click(page->header(), i18n::tr(QStringLiteral("Delete selected"))));
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Delete 4 messages?"));
        QVERIFY(!tk::testing::findAction("deleteForEveryone"));
        QVERIFY(input::answer("Cancel"));
        QTest::qWait(100);
        QVERIFY(tools->selecting()); // dismissing keeps the selection
        tap(theirs);

        QVERIFY(input::click(page->header(), i18n::tr(QStringLiteral("Delete selected"))));
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Delete 3 messages?"));
        QVERIFY(input::answer("deleteForEveryone"));
        QTRY_VERIFY(!tools->selecting());
        QCOMPARE(relay.count("/message/delete"), 3);
        QVERIFY(mk::isDeleted(byId(page, m1)));
        QVERIFY(!mk::isDeleted(byId(page, m2)));
        QCOMPARE(mk::textOf(byId(page, m2)), QStringLiteral("m2"));
        QVERIFY(mk::isDeleted(byId(page, m3)));
        QVERIFY(tk::testing::bottomMessage().isEmpty());
        QVERIFY(relay.maxInFlight("/message/delete") == 1);
    }

    // The call buttons and the contact entry come with their routes.
    void callAndContactRoutes()
    {
        const auto me = account("Mira");
        const auto anna = account("Anna");
        QVERIFY(becomeMe(me));
        auto *page = open(me, anna);
        auto *voice = page->header()->findChild<QToolButton *>("voiceCall");
        QVERIFY(voice && !voice->isVisible());
        m_root->navigator()->close(page, std::nullopt);

        QStringList calls;
        chat_routes::routes().startCall = [&](const QString &phone, const QString &name, bool video) {
            calls << phone + "/" + name + (video ? "/video" : "/voice");
        };
        int contacts = 0;
        chat_routes::routes().openContact = [&](QWidget *, QString, QString) {
            ++contacts;
            return []() -> QCoro::Task<tk::Result> { co_return std::nullopt; }();
        };
        page = open(me, anna);
        voice = page->header()->findChild<QToolButton *>("voiceCall");
        QVERIFY(voice->isVisible());
        QVERIFY(input::click(page->header(), i18n::tr(QStringLiteral("Voice call"))));
        QVERIFY(input::click(page->header(), i18n::tr(QStringLiteral("Video call"))));
        QCOMPARE(calls, (QStringList{anna.phone + "/Anna/voice", anna.phone + "/Anna/video"}));
        auto *title = page->header()->findChild<QWidget *>("peerTitle");
        QCOMPARE(input::findByName(page->header(), QStringLiteral("Anna")), title);
        QVERIFY(input::click(page->header(), QStringLiteral("Anna")));
        QCOMPARE(contacts, 1);
        // The keyboard reaches the title too.
        for (int i = 0; i < 12 && !title->hasFocus(); ++i)
            input::key(m_root.get(), Qt::Key_Tab);
        QVERIFY(title->hasFocus());
        input::key(m_root.get(), Qt::Key_Return);
        QCOMPARE(contacts, 2);

        // The more menu offers "View contact" first, then the rest in order.
        QVERIFY(input::click(page, i18n::tr(QStringLiteral("More options"))));
        QVERIFY(tk::testing::waitForOverlay());
        QVERIFY(input::clickOn(drv::findAction(QStringLiteral("menuMore"))));
        QTRY_COMPARE(tk::testing::overlayActions(), (QStringList{"View contact", "Save to phone contacts", "Chat wallpaper",
                                                                 "Clear chat", "Block contact", "Report"}));
        QVERIFY(input::answer("Save to phone contacts"));
        QTRY_COMPARE(tk::testing::bottomMessage(), QStringLiteral("Saving works on Android phones. Number copied instead"));
        QCOMPARE(QGuiApplication::clipboard()->text(), "+" + anna.phone);
    }
};

QTEST_MAIN(TestChatPage)
#include "tst_chat_page.moc"
