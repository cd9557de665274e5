// The group chat screen against the development server, with other members as Peers: the
// history and live messages (merged by id), events of other groups ignored, deletes for
// everyone and for me (one message and a selection), blocking and reporting a member,
// clearing, the call banner and the call buttons from the group call service's state,
// "group_removed" closing the group's routes but not a call page, the composer keeping a
// message when no socket can take it, keyboard and names.
#include "groups/group_chat_page.h"

#include "app_window.h"
#include "calls/group_call_service.h"
#include "chat/chat_header.h"
#include "chat/chat_input.h"
#include "chat/chat_routes.h"
#include "chat/chat_tools.h"
#include "chat/composer.h"
#include "conversation_input.h"
#include "chat/message_list_view.h"
#include "core/api.h"
#include "core/config.h"
#include "core/socket_service.h"
#include "dev_server.h"
#include "groups/group_info_page.h"
#include "peer.h"
#include "prefs_sandbox.h"
#include "relay_server.h"
#include "rtc/fake_engine.h"
#include "signin/sign_in.h"
#include "widgets/record_model.h"
#include "widgets/message_field.h"
#include "widgets/text.h"
#include "user_input.h"
#include "core/i18n.h"

#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/overlay_driver.h"

#include <QAccessible>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using palvo::test::DevServer;
using palvo::test::Peer;
using palvo::test::SignedIn;

namespace {

QStringList textsOf(const QList<QJsonObject> &messages)
{
    QStringList out;
    for (const QJsonObject &m : messages)
        out << m.value(QStringLiteral("text")).toString();
    return out;
}

QStringList namesOf(tk::Navigator *nav)
{
    QStringList out;
    for (QWidget *page : nav->pages())
        out << page->objectName();
    return out;
}

QJsonObject byText(const QList<QJsonObject> &messages, const QString &text)
{
    for (const QJsonObject &m : messages)
        if (m.value(QStringLiteral("text")).toString() == text)
            return m;
    return {};
}

QString idOf(const QJsonObject &m)
{
    const QJsonValue id = m.value(QStringLiteral("id"));
    return id.isString() ? id.toString() : QString::number(id.toInteger());
}

} // namespace

class TestGroupChatPage : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<palvo::test::AppWindow> m_window;
    SignedIn m_ann, m_bob, m_cat, m_dan;
    palvo::rtc::FakeEngine m_engine;

    QString message() const { return tk::testing::bottomMessage(m_window->root()); }
    QWidget *root() const { return m_window->root(); }

    /// A group of Ann (the user), Bob, Cat and Dan.
    QString makeGroup(const QString &name = QStringLiteral("Team"))
    {
        const auto created = m_server->post(
            QStringLiteral("/groups"),
            {{"name", name}, {"creator", m_ann.phone}, {"members", QJsonArray{m_bob.phone, m_cat.phone, m_dan.phone}}},
            m_ann.token);
        return created.object().value("id").toString();
    }

    /// restUrl: where the requests go once the socket is up (a relay), else the server.
    void signIn(const QString &restUrl = {})
    {
        config::setServerUrl(m_server->baseUrl());
        sign_in::startSession(m_ann.phone, m_ann.name, m_ann.token);
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->canSend(), 5000);
        if (!restUrl.isEmpty())
            config::setServerUrl(restUrl);
    }

    GroupChatPage *open(const QString &groupId, const QString &name = QStringLiteral("Team"))
    {
        auto *page = m_window->open(new GroupChatPage(m_ann.phone, groupId, name));
        if (!QTest::qWaitFor([page] { return page->historyLoaded(); }, 5000))
            return nullptr;
        return page;
    }

private slots:
    void initTestCase()
    {
        tk::Navigator::setAnimationsEnabled(false);
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        m_ann = m_server->signIn(QStringLiteral("4915170000001"), QStringLiteral("Ann"));
        m_bob = m_server->signIn(QStringLiteral("4915170000002"), QStringLiteral("Bob"));
        m_cat = m_server->signIn(QStringLiteral("4915170000003"), QStringLiteral("Cat"));
        m_dan = m_server->signIn(QStringLiteral("4915170000004"), QStringLiteral("Dan"));
        QVERIFY(m_ann.isValid() && m_bob.isValid() && m_cat.isValid() && m_dan.isValid());
        chat_routes::routes().makeInput = composer::make;
        // As the program does: the group call service listens on every new socket.
        SocketService::instance()->onConnected = [](sio::Client *socket) { GroupCallService::instance()->attach(socket); };
        // Calls run on the fake engine and open no page of their own.
        GroupCallService::instance()->setEngineForTesting(&m_engine);
        GroupCallService::instance()->setPageHostForTesting(nullptr);
    }

    void init()
    {
        m_prefs.fresh();
        m_window = std::make_unique<palvo::test::AppWindow>(QSize(420, 900));
        auto *home = m_window->show(new QWidget);
        home->setObjectName(QStringLiteral("home"));
    }

    void cleanup()
    {
        GroupCallService::instance()->leave();
        QTRY_COMPARE(GroupCallService::instance()->phase(), GroupCallPhase::idle);
        m_window.reset();
        Session::token.reset();
        SocketService::instance()->disconnect();
    }

    void historyThenLiveAndOtherGroupsIgnored()
    {
        const QString id = makeGroup();
        const QString other = makeGroup(QStringLiteral("Other"));
        Peer bob(m_server->baseUrl(), m_bob), cat(m_server->baseUrl(), m_cat);
        QVERIFY(bob.waitConnected() && cat.waitConnected());
        bob.sendGroup(id, QStringLiteral("first"));
        QVERIFY(bob.waitFor(QStringLiteral("new_group_message")));
        cat.sendGroup(id, QStringLiteral("second"));
        QVERIFY(cat.waitFor(QStringLiteral("new_group_message")));
        signIn();
        auto *page = open(id, QStringLiteral("Old name"));
        QVERIFY(page);
        QCOMPARE(textsOf(page->messages()), (QStringList{"first", "second"}));
        QTRY_COMPARE(page->groupName(), QStringLiteral("Team")); // the server's name wins
        QCOMPARE(byText(page->messages(), "second").value("senderName").toString(), QStringLiteral("Cat"));

        // Another group's message, deletion, rename and removal change nothing here.
        bob.sendGroup(other, QStringLiteral("elsewhere"));
        const QString firstId = idOf(byText(page->messages(), "first"));
        m_server->emitTo(m_ann.phone, QStringLiteral("group_message_deleted"), QJsonObject{{"groupId", other}, {"id", firstId}});
        m_server->emitTo(m_ann.phone, QStringLiteral("group_removed"), QJsonObject{{"id", other}});
        cat.sendGroup(id, QStringLiteral("third"));
        QTRY_COMPARE(textsOf(page->messages()), (QStringList{"first", "second", "third"}));
        QVERIFY(tk::Navigator::isOpen(page));
        QVERIFY(!byText(page->messages(), "first").value("deleted").toInt());

        // My own message comes back as an event too, once.
        auto *composer = qobject_cast<Composer *>(page->input());
        QVERIFY(composer);
        auto *field = composer->field();
        QTRY_VERIFY(field->hasFocus());
        palvo::test::input::type(root(), QStringLiteral("mine"));
        palvo::test::input::key(root(), Qt::Key_Return);
        QTRY_COMPARE(textsOf(page->messages()).last(), QStringLiteral("mine"));
        QCOMPARE(field->text(), QString());
        QTest::qWait(200);
        QCOMPARE(page->messages().size(), 4);

        // A deletion of this group from elsewhere marks the message and the answers to it.
        m_server->emitTo(m_ann.phone, QStringLiteral("group_message_deleted"), QJsonObject{{"groupId", id}, {"id", firstId}});
        QTRY_COMPARE(byText(page->messages(), "").value("deleted").toInt(), 1);
    }

    void liveMessageDuringHistoryIsNotDoubled()
    {
        const QString id = makeGroup();
        Peer bob(m_server->baseUrl(), m_bob);
        QVERIFY(bob.waitConnected());
        bob.sendGroup(id, QStringLiteral("old"));
        QVERIFY(bob.waitFor(QStringLiteral("new_group_message")));
        signIn();
        // A message that is both in the history and live shows once, after the older ones.
        auto *page = m_window->open(new GroupChatPage(m_ann.phone, id, QStringLiteral("Team")));
        bob.sendGroup(id, QStringLiteral("new"));
        QTRY_VERIFY(page->historyLoaded());
        QTRY_COMPARE(textsOf(page->messages()), (QStringList{"old", "new"}));
        QTest::qWait(300);
        QCOMPARE(textsOf(page->messages()), (QStringList{"old", "new"}));
    }

    // What the group says while my link is silent and then dropped never reaches my socket;
    // after 2 s the title row says "Connecting…", and once the socket is back the history
    // is loaded again: each missed message shows within 2 s, once.
    void missedMessagesShowAfterTheReconnection()
    {
        SocketService::instance()->setOptionsHookForTesting([](sio::Options &o) {
            o.reconnectionDelayMs = 100;
            o.reconnectionDelayMaxMs = 300;
            o.randomizationFactor = 0;
        });
        const QString id = makeGroup();
        Peer bob(m_server->baseUrl(), m_bob);
        QVERIFY(bob.waitConnected());
        bob.sendGroup(id, QStringLiteral("before"));
        QVERIFY(bob.waitFor(QStringLiteral("new_group_message")));
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        config::setServerUrl(relay.baseUrl());
        sign_in::startSession(m_ann.phone, m_ann.name, m_ann.token);
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->canSend(), 5000);
        auto *page = open(id);
        QVERIFY(page);
        QCOMPARE(textsOf(page->messages()), QStringList{"before"});
        auto *connecting = page->findChild<Text *>(QStringLiteral("groupConnecting"));
        QVERIFY(connecting && !connecting->isVisible());
        const auto unread = [&] {
            for (const QJsonValue &g : m_server->get("/groups/" + m_ann.phone, m_ann.token).json().array())
                if (idOf(g.toObject()) == id)
                    return g.toObject().value("unread").toInt(-1);
            return -1;
        };
        // The opening's read report has landed: nothing on its way reads what comes next.
        QTRY_COMPARE(unread(), 0);

        relay.holdAll();
        bob.sendGroup(id, QStringLiteral("while away 1"));
        bob.sendGroup(id, QStringLiteral("while away 2"));
        QVERIFY(bob.waitFor(QStringLiteral("new_group_message"), 3));
        relay.dropAll();
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->connectionLost(), 4000);
        QVERIFY(connecting->isVisible());
        QCOMPARE(connecting->shownText(), QStringLiteral("Connecting…"));
        // For a look: the title row while connecting, light, dark and right to left.
        m_window->grab(QStringLiteral("group-connecting"));
        m_window->setDark(true);
        m_window->grab(QStringLiteral("group-connecting-dark"));
        m_window->setDark(false);
        m_window->setLanguage(QStringLiteral("ar"));
        m_window->grab(QStringLiteral("group-connecting-ar"));
        m_window->setLanguage(QString());

        relay.restore();
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->canSend(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(page->messages()), (QStringList{"before", "while away 1", "while away 2"}),
                                  2000);
        QVERIFY(!connecting->isVisible());
        // What the open screen shows after the catch-up has been read: the list counts none.
        QTRY_COMPARE(unread(), 0);
        bob.sendGroup(id, QStringLiteral("after"));
        QTRY_COMPARE(textsOf(page->messages()), (QStringList{"before", "while away 1", "while away 2", "after"}));
        QTest::qWait(300);
        QCOMPARE(page->messages().size(), 4);
        SocketService::instance()->setOptionsHookForTesting({});
    }

    void deleteForEveryoneAndForMe()
    {
        const QString id = makeGroup();
        Peer bob(m_server->baseUrl(), m_bob);
        QVERIFY(bob.waitConnected());
        signIn();
        auto *page = open(id);
        QVERIFY(page);
        for (const char *text : {"one", "two", "three"})
            SocketService::instance()->sendGroupMessage(m_ann.phone, id, QLatin1String(text), std::nullopt);
        bob.sendGroup(id, QStringLiteral("bobs"));
        QTRY_COMPARE(page->messages().size(), 4);

        // One message, for everyone: Bob hears of it, the text is gone here.
        QVERIFY(chat_test::fromBubble(page->list(), idOf(byText(page->messages(), "one")), "Delete for everyone", root()));
        QTRY_COMPARE(tk::testing::overlayTitle(root()), QStringLiteral("Delete message?"));
        QVERIFY(palvo::test::input::answer(QStringLiteral("confirmButton"), root()));
        QTRY_COMPARE(page->messages().first().value("deleted").toInt(), 1);
        QCOMPARE(page->messages().first().value("text").toString(), QString());
        QVERIFY(bob.waitFor(QStringLiteral("group_message_deleted")));

        // A selection holding another member's message offers only "Delete for me".
        QVERIFY(chat_test::fromMoreMenu(page, "Select messages", root()));
        QTRY_VERIFY(page->tools()->selecting());
        QVERIFY(chat_test::tapMessage(page->list(), idOf(byText(page->messages(), "two"))));
        QVERIFY(chat_test::tapMessage(page->list(), idOf(byText(page->messages(), "bobs"))));
        QVERIFY(palvo::test::input::click(page->header(), i18n::tr(QStringLiteral("Delete selected"))));
        QVERIFY(tk::testing::waitForOverlay(2000, root()));
        QCOMPARE(tk::testing::overlayActions(root()), (QStringList{"Cancel", "Delete for me"}));
        QVERIFY(palvo::test::input::answer(QStringLiteral("deleteForMe"), root()));
        QTRY_COMPARE(textsOf(page->messages()), (QStringList{"", "three"}));
        QVERIFY(!page->tools()->selecting());
    }

    void selectionForEveryoneSkipsARefusal()
    {
        const QString id = makeGroup();
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        QString refused;
        relay.planWithBody = [&](const RelayRequest &r) {
            return r.path == "/group_message/delete" && idOf(r.json()) == refused ? RelayPlan{0, false, 500}
                                                                                 : RelayPlan{};
        };
        signIn(relay.baseUrl());
        auto *page = open(id);
        QVERIFY(page);
        for (const char *text : {"a", "b", "c"})
            SocketService::instance()->sendGroupMessage(m_ann.phone, id, QLatin1String(text), std::nullopt);
        QTRY_COMPARE(page->messages().size(), 3);
        refused = idOf(byText(page->messages(), "b"));
        QVERIFY(chat_test::fromMoreMenu(page, "Select messages", root()));
        QTRY_VERIFY(page->tools()->selecting());
        for (const QJsonObject &m : page->messages())
            QVERIFY(chat_test::tapMessage(page->list(), idOf(m)));
        QVERIFY(palvo::test::input::click(page->header(), i18n::tr(QStringLiteral("Delete selected"))));
        QVERIFY(tk::testing::waitForOverlay(2000, root()));
        QVERIFY(palvo::test::input::answer(QStringLiteral("deleteForEveryone"), root()));
        QTRY_VERIFY(!page->tools()->selecting());
        QCOMPARE(relay.count("/group_message/delete"), 3);
        const QList<QJsonObject> after = page->messages();
        QCOMPARE(after[0].value("deleted").toInt(), 1);
        QCOMPARE(after[1].value("text").toString(), QStringLiteral("b"));
        QVERIFY(!after[1].value("deleted").toInt());
        QCOMPARE(after[2].value("deleted").toInt(), 1);
        QCOMPARE(message(), QString()); // skipped quietly
    }

    void blockHidesEarlierMessagesAndReportNamesTheNumber()
    {
        const QString id = makeGroup();
        Peer bob(m_server->baseUrl(), m_bob), cat(m_server->baseUrl(), m_cat);
        QVERIFY(bob.waitConnected() && cat.waitConnected());
        bob.sendGroup(id, QStringLiteral("b1"));
        QVERIFY(bob.waitFor(QStringLiteral("new_group_message")));
        cat.sendGroup(id, QStringLiteral("c1"));
        QVERIFY(cat.waitFor(QStringLiteral("new_group_message")));
        signIn();
        auto *page = open(id);
        QVERIFY(page);
        QCOMPARE(page->list()->model()->rowCount(), 2);

        QVERIFY(chat_test::fromBubble(page->list(), idOf(byText(page->messages(), "b1")), "Block sender", root()));
        QTRY_COMPARE(tk::testing::overlayTitle(root()), QStringLiteral("Block Bob?"));
        QVERIFY(palvo::test::input::answer(QStringLiteral("confirmButton"), root()));
        QTRY_COMPARE(message(), QStringLiteral("Blocked"));
        // Bob's message stays in the conversation but the list no longer draws it.
        QCOMPARE(page->messages().size(), 2);
        QCOMPARE(page->list()->model()->rowCount(), 1);
        bob.sendGroup(id, QStringLiteral("b2"));
        QTRY_COMPARE(page->messages().size(), 3);
        QCOMPARE(page->list()->model()->rowCount(), 1);

        // A sender without a name is reported by number; the reason names the group. Such a
        // message comes as the server's event would bring it.
        QJsonObject nameless = byText(page->messages(), "c1");
        nameless.remove(QStringLiteral("senderName"));
        nameless.insert(QStringLiteral("id"), 900000001);
        nameless.insert(QStringLiteral("text"), QStringLiteral("c2"));
        m_server->emitTo(m_ann.phone, QStringLiteral("new_group_message"), nameless);
        QTRY_VERIFY(!byText(page->messages(), "c2").isEmpty());
        QTRY_VERIFY(page->list()->bubbleRect(idOf(byText(page->messages(), "c2"))).isValid());
        QVERIFY(chat_test::fromBubble(page->list(), idOf(byText(page->messages(), "c2")), "Report", root()));
        QVERIFY(tk::testing::waitForOverlay(2000, root()));
        QCOMPARE(tk::testing::overlayTitle(root()), QStringLiteral("Report ") + m_cat.phone);
        QVERIFY(palvo::test::input::answer(QStringLiteral("reason_spam"), root()));
        QTRY_COMPARE(message(), QStringLiteral("Reported. Thank you."));
    }

    void clearEmptiesOnlyOnSuccess()
    {
        const QString id = makeGroup();
        signIn();
        auto *page = open(id);
        QVERIFY(page);
        SocketService::instance()->sendGroupMessage(m_ann.phone, id, QStringLiteral("x"), std::nullopt);
        QTRY_COMPARE(page->messages().size(), 1);
        QVERIFY(chat_test::fromMoreMenu(page, "Clear chat", root()));
        QTRY_VERIFY(tk::testing::findAction(QStringLiteral("confirmButton"), root()));
        QVERIFY(palvo::test::input::answer(QStringLiteral("confirmButton"), root()));
        QTRY_COMPARE(page->messages().size(), 0);
        // Reopened, the cleared history stays cleared.
        auto *again = open(id);
        QVERIFY(again);
        QCOMPARE(again->messages().size(), 0);
    }

    // The banner and the call buttons follow the service's last state of this group; while
    // I am in this group's call the banner is hidden, a call of mine in another group hides
    // nothing here.
    void callBanner_data()
    {
        QTest::addColumn<QString>("myCall"); // the group of my own call: "", "this", "other"
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text"); // empty: hidden
        QTest::addColumn<QString>("action");
        QTest::newRow("no call") << "" << false << false << 0 << QString() << QString();
        QTest::newRow("voice, room left") << "" << true << false << 3 << "Group voice call in progress · 3 people"
                                          << "Join";
        QTest::newRow("video, full") << "" << true << true << 4 << "Group video call in progress · 4 people" << "Full";
        QTest::newRow("video, one in it") << "" << true << true << 1 << "Group video call in progress · 1 person"
                                          << "Join";
        QTest::newRow("voice, one in it") << "" << true << false << 1 << "Group voice call in progress · 1 person"
                                          << "Join";
        QTest::newRow("in this group's call") << "this" << true << false << 2 << QString() << QString();
        QTest::newRow("in another group's call") << "other" << true << false << 2
                                                 << "Group voice call in progress · 2 people" << "Join";
    }
    void callBanner()
    {
        QFETCH(QString, myCall);
        QFETCH(bool, active);
        QFETCH(bool, video);
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(QString, action);
        const QString id = makeGroup();
        const QString other = makeGroup(QStringLiteral("Other"));
        signIn();
        auto *page = open(id);
        QVERIFY(page);
        GroupCallService *calls = GroupCallService::instance();
        if (!myCall.isEmpty()) {
            const QString callGroup = myCall == QLatin1String("this") ? id : other;
            calls->start(callGroup, QStringLiteral("Team"), false);
            QTRY_VERIFY(calls->joined());
            QTRY_VERIFY(calls->infoFor(callGroup).active); // the server's own state came first
            QCOMPARE(calls->groupId(), callGroup);
        }
        m_server->emitTo(m_ann.phone, QStringLiteral("gcall_state"),
                         QJsonObject{{"groupId", id}, {"active", active}, {"video", video}, {"count", count}});
        QTRY_COMPARE(calls->infoFor(id).count, count);
        QCOMPARE(page->callBanner()->isVisibleTo(page), !text.isEmpty());
        if (text.isEmpty())
            return;
        QCOMPARE(page->findChild<Text *>(QStringLiteral("callBannerText"))->shownText(), text);
        QCOMPARE(page->findChild<Text *>(QStringLiteral("callBannerAction"))->shownText(), action);
        QCOMPARE(page->callBanner()->focusPolicy() != Qt::NoFocus, action == QLatin1String("Join"));
        // A screen reader can join where a click joins, and only there.
        QAccessibleActionInterface *actions =
            QAccessible::queryAccessibleInterface(page->callBanner())->actionInterface();
        QCOMPARE(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
                 action == QLatin1String("Join"));
        if (action == QLatin1String("Full")) {
            // A full call is neither joined from the banner nor through the buttons.
            QVERIFY(palvo::test::input::clickOn(page->callBanner()));
            QVERIFY(palvo::test::input::click(page->header(), i18n::tr(QStringLiteral("Group voice call"))));
            QCOMPARE(message(), QStringLiteral("Maximum 4 people in a call"));
            QCOMPARE(GroupCallService::instance()->phase(), GroupCallPhase::idle);
        }
        // A state of another group leaves this banner as it is.
        m_server->emitTo(m_ann.phone, QStringLiteral("gcall_state"),
                         QJsonObject{{"groupId", id + "x"}, {"active", false}, {"video", false}, {"count", 0}});
        QTest::qWait(200);
        QVERIFY(page->callBanner()->isVisibleTo(page));
    }

    void removedClosesTheGroupButNotACallPage()
    {
        const QString id = makeGroup();
        signIn();
        auto *page = open(id);
        QVERIFY(page);
        auto *info = m_window->open(new GroupInfoPage(m_ann.phone, id));
        auto *call = new QWidget;
        call->setObjectName(QStringLiteral("groupCallPage"));
        m_window->open(call);
        QVERIFY(info);
        QCOMPARE(namesOf(m_window->nav()), (QStringList{"home", "groupChatPage", "groupInfoPage", "groupCallPage"}));
        m_server->emitTo(m_ann.phone, QStringLiteral("group_removed"), QJsonObject{{"id", id}});
        QTRY_COMPARE(namesOf(m_window->nav()), (QStringList{"home", "groupCallPage"}));
    }

    // The group chat opens with typing going into its message field (over a home screen that
    // had the keyboard), and Escape goes back.
    void keyboardOnTheGroupChat()
    {
        using namespace palvo::test;
        const QString id = makeGroup();
        signIn();
        auto *home = m_window->nav()->top();
        auto *field = new QLineEdit(home);
        field->show();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        auto *page = open(id);
        QVERIFY(page);
        auto *composer = qobject_cast<Composer *>(page->input());
        QVERIFY(composer);
        QTRY_VERIFY(composer->field()->hasFocus());
        input::type(m_window->root(), QStringLiteral("typed at once"));
        QCOMPARE(composer->field()->text(), QStringLiteral("typed at once"));
        QVERIFY(field->text().isEmpty());
        input::key(m_window->root(), Qt::Key_Escape);
        QVERIFY(!tk::Navigator::isOpen(page));
        QCOMPARE(m_window->nav()->top(), home);
    }

    // Without a socket the message is not lost: it shows at once, pending, and goes once
    // the socket is back, stored and shown once.
    void noSocketKeepsTheMessage()
    {
        const QString id = makeGroup();
        signIn();
        auto *page = open(id);
        QVERIFY(page);
        SocketService::instance()->disconnect();
        QTRY_VERIFY(!SocketService::instance()->canSend());
        auto *composer = qobject_cast<Composer *>(page->input());
        QVERIFY(composer);
        auto *field = composer->field();
        QTRY_VERIFY(field->hasFocus());
        palvo::test::input::type(root(), QStringLiteral("not lost"));
        palvo::test::input::key(root(), Qt::Key_Return);
        QCOMPARE(field->text(), QString());
        const auto shown = [page] {
            QList<QJsonObject> rows;
            for (const QJsonObject &m : page->messages())
                if (m.value(QStringLiteral("text")).toString() == QLatin1String("not lost"))
                    rows << m;
            return rows;
        };
        QCOMPARE(shown().size(), 1);
        QCOMPARE(shown().first().value(QStringLiteral("sendState")).toString(), QStringLiteral("pending"));
        const QString path = QStringLiteral("/group_messages/") + id + "/" + m_ann.phone;
        QVERIFY(m_server->get(path, m_ann.token).json().array().isEmpty());

        // Back online (the page's listeners stay on the old socket: the acknowledgement
        // alone replaces the pending bubble).
        SocketService::instance()->connect(m_ann.token);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->get(path, m_ann.token).json().array().size(), 1, 5000);
        QTRY_VERIFY(!shown().isEmpty() && !shown().first().contains(QStringLiteral("sendState")));
        QTest::qWait(200);
        QCOMPARE(shown().size(), 1);
    }

    void keyboardAndNames()
    {
        const QString id = makeGroup();
        signIn();
        auto *page = open(id);
        QVERIFY(page);
        m_server->emitTo(m_ann.phone, QStringLiteral("gcall_state"),
                         QJsonObject{{"groupId", id}, {"active", true}, {"video", false}, {"count", 2}});
        QTRY_VERIFY(page->callBanner()->isVisibleTo(page));
        QVERIFY(page->callBanner()->accessibleName().contains(QStringLiteral("Join")));
        QCOMPARE(page->findChild<QWidget *>(QStringLiteral("groupTitle"))->accessibleName(), QStringLiteral("Team"));
        const QStringList problems = tk::testing::accessibilityProblems(page);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // A screen reader presses the title and the banner as a click would.
        auto *title = page->findChild<QWidget *>(QStringLiteral("groupTitle"));
        QAccessibleInterface *titleIface = QAccessible::queryAccessibleInterface(title);
        QVERIFY(titleIface->actionInterface());
        QCOMPARE(titleIface->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        titleIface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(namesOf(m_window->nav()).last(), QStringLiteral("groupInfoPage"));
        m_window->nav()->pop();
        QTRY_COMPARE(namesOf(m_window->nav()).last(), QStringLiteral("groupChatPage"));
        QAccessibleInterface *banner = QAccessible::queryAccessibleInterface(page->callBanner());
        QVERIFY(banner->actionInterface());
        QCOMPARE(banner->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        // The title opens the group's information by keyboard.
        for (int i = 0; i < 12 && !title->hasFocus(); ++i)
            palvo::test::input::key(root(), Qt::Key_Tab);
        QVERIFY(title->hasFocus());
        palvo::test::input::key(root(), Qt::Key_Return);
        QTRY_COMPARE(namesOf(m_window->nav()).last(), QStringLiteral("groupInfoPage"));
    }
};

QTEST_MAIN(TestGroupChatPage)
#include "tst_group_chat_page.moc"
