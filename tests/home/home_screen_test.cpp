// The home screen, the member picker, the broadcast and the starred page against the
// development server: live reloads on each socket event, "Read all", group creation,
// picker results, broadcast counts (and the refusal without a connection), starred rows.
#include "home_fixture.h"

#include "become_me.h"

#include "core/api.h"
#include "core/config.h"
#include "core/fav_store.h"
#include "core/i18n.h"
#include "core/outbox.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "core/star_store.h"
#include "home/broadcast_page.h"
#include "home/chat_list_page.h"
#include "home/chats_tab.h"
#include "home/contact_picker.h"
#include "home/home_routes.h"
#include "home/starred_page.h"
#include "palvo/palvo_theme.h"
#include "relay_server.h"
#include "start/theme_controller.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/text.h"

#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/overlay_driver.h"
#include "toolkit/theme.h"
#include "user_input.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using home_test::Peer;
using home_test::RequestLog;
using palvo::test::DevServer;
namespace input = palvo::test::input;
using palvo::test::SignedIn;
namespace drv = tk::testing;

namespace {

// Filled by runPicker: finished turns true when the picker returns, and result stays empty when
// the picker was cancelled.
struct PickOutcome {
    bool finished = false;
    std::optional<QStringList> result;
};

// Parameters are taken by value so they remain valid while the coroutine is suspended at co_await;
// the outcome is shared because the test keeps polling it after this call has returned at its
// first suspension.
QCoro::Task<> runPicker(QWidget *context, QString me, QSet<QString> exclude, QStringList initial,
                        std::shared_ptr<PickOutcome> out)
{
    out->result =
        co_await contact_picker::pickMembers(context, me, exclude, initial, QStringLiteral("Group members"));
    out->finished = true;
}

// Returns null when no chat row has that phone; callers look the row up again on each use, since
// the list changes with every reload.
const chat_list::ChatSummary *chatOf(const ChatListPage *page, const QString &phone)
{
    for (const auto &c : page->chats()) {
        if (c.phone == phone)
            return &c;
    }
    return nullptr;
}

// Clicks (or right-clicks) the row of key in a list, where it is drawn.
bool clickRow(RecordListView *list, const QString &key, Qt::MouseButton button = Qt::LeftButton)
{
    // Scrolling first makes the row drawn; rowRect is empty for a row that is not drawn, and then
    // nothing is clicked and false is returned.
    list->scrollTo(list->indexOfKey(key));
    const QRect r = list->rowRect(key);
    if (r.isEmpty())
        return false;
    input::clickAt(list->viewport(), r.center(), button);
    return true;
}

// Replaces what a field holds as a user does: a click into it, all of it selected, the text typed.
void typeInto(QWidget *field, const QString &text)
{
    // Ctrl+A selects everything already in the field so the typed text replaces it rather than
    // being added to it.
    input::clickAt(field);
    input::key(field, Qt::Key_A, Qt::ControlModifier);
    input::type(field, text);
}

// Opens the home screen's More menu and chooses the entry shown as text.
bool chooseFromMore(ChatListPage *page, QWidget *root, const QString &text)
{
    // Fails when no "More" control is found or no overlay appears within 2 s; otherwise the result
    // is whether the entry was found and clicked in the topmost overlay.
    if (!input::click(page, QStringLiteral("More")) || !drv::waitForOverlay(2000, root))
        return false;
    return input::click(drv::topOverlay(root), text);
}

const chat_list::GroupSummary *groupNamed(const ChatListPage *page, const QString &name)
{
    for (const auto &g : page->groups()) {
        if (g.name == name)
            return &g;
    }
    return nullptr;
}

} // namespace

class HomeScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<tk::AppRoot> m_root;
    QTemporaryDir m_dir;
    // Numbers each account so every case signs in fresh users: the third account gets "9198"
    // followed by "00000003", giving "919800000003".
    int m_accounts = 0;
    // Counts the prefs files, so each case writes to its own file.
    int m_files = 0;

    SignedIn account(const QString &name)
    {
        // The counter is padded to eight digits with leading zeros, so every phone has twelve
        // digits.
        const QString phone = QStringLiteral("9198%1").arg(++m_accounts, 8, 10, QLatin1Char('0'));
        return m_server->signIn(phone, name);
    }

    // Signs the client in as me, with a connected socket, at the server the case points at.
    bool becomeMe(const SignedIn &me) { return palvo::test::becomeMe(me, config::serverUrl()); }

    // Pushed without a transition, so the page is on top as soon as this returns.
    ChatListPage *openHome(const SignedIn &me)
    {
        auto *page = new ChatListPage(me.phone, me.name);
        m_root->navigator()->push(page, tk::Transition::None);
        return page;
    }

    // Creates the group through the server directly, not through the client's screens. The id is
    // read through toVariant so a numeric or a string id both come back as text; it is empty when
    // the reply has no id.
    QString createGroup(const SignedIn &creator, const QString &name, const QStringList &members)
    {
        const auto reply = m_server->post(
            QStringLiteral("/groups"),
            {{"name", name}, {"creator", creator.phone}, {"members", QJsonArray::fromStringList(members)}},
            creator.token);
        return reply.object().value(QStringLiteral("id")).toVariant().toString();
    }

private slots:
    // Animations are turned off and the broadcast page's pause is set to 5 ms so cases do not wait
    // on them; the case stops if the development server did not start.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        tk::Navigator::setAnimationsEnabled(false);
        BroadcastPage::setPauseMs(5);
        m_server = std::make_unique<DevServer>(QStringList{"--otp-interval", "0"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        config::setServerUrl(m_server->baseUrl());
    }

    // Each case gets a new prefs file and a new window, so what one case stored or showed does not
    // carry into the next; the server URL is reset because some cases point it at a relay or a
    // dead port.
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

    // Cases replace routes and themes, so both are put back; the socket is disconnected before the
    // window is destroyed.
    void cleanup()
    {
        SocketService::instance()->disconnect();
        m_root.reset();
        home_routes::routes() = home_routes::defaults();
        tk::applyTheme(palvo_theme::palvoTheme());
    }

    // Each of the eight events reloads its list; nothing else asks for it here.
    void reloadsOnEachEvent()
    {
        const auto me = account("Mira");
        const auto asha = account("Asha");
        const auto bala = account("Bala");
        QVERIFY(becomeMe(me));
        Peer a(m_server->baseUrl(), asha);
        QVERIFY(a.waitConnected());
        auto *page = openHome(me);
        // The new accounts have no chats or groups, so both lists must come up empty before any
        // event is sent.
        QTRY_VERIFY(page->chats().isEmpty() && page->groups().isEmpty());

        // "new_message"
        a.send(me.phone, "hello Mira");
        QTRY_VERIFY(chatOf(page, asha.phone));
        QCOMPARE(chatOf(page, asha.phone)->lastMessage, QStringLiteral("hello Mira"));
        // One message from Asha, so one unread.
        QCOMPARE(chatOf(page, asha.phone)->unread, qint64(1));
        // Asha's peer is connected, so her chat row shows her online.
        QVERIFY(chatOf(page, asha.phone)->online);
        QTRY_COMPARE(page->chatsView()->shownKeys(), QStringList{"c:" + asha.phone});

        // "message_sent"
        SocketService::instance()->sendMessage(me.phone, bala.phone, "hi Bala");
        QTRY_VERIFY(chatOf(page, bala.phone));
        QVERIFY(!chatOf(page, bala.phone)->online);

        // "presence": Bala's reaches me only once Bala has written to me; my unanswered
        // message shows me nothing of Bala.
        {
            // Bala's peer lives only in this block; leaving it disconnects Bala, which the check
            // after the block waits for.
            Peer b(m_server->baseUrl(), bala);
            QVERIFY(b.waitConnected());
            // 300 ms with Bala connected but silent: his presence must still not reach me.
            QTest::qWait(300);
            QVERIFY(!chatOf(page, bala.phone)->online);
            b.send(me.phone, "hi Mira");
            QTRY_VERIFY(chatOf(page, bala.phone)->online);
        }
        QTRY_VERIFY(!chatOf(page, bala.phone)->online);

        // "profile_updated"
        QCOMPARE(m_server->post("/profile", {{"phone", asha.phone}, {"name", "Asha K"}}, asha.token).status,
                 200);
        QTRY_COMPARE(chatOf(page, asha.phone)->name, QStringLiteral("Asha K"));

        // "group_created"
        const QString groupId = createGroup(asha, "Trek", {me.phone});
        QVERIFY(!groupId.isEmpty());
        QTRY_VERIFY(groupNamed(page, "Trek"));
        QCOMPARE(groupNamed(page, "Trek")->lastMessage, QString());
        // Two members: Asha, who created the group, and me.
        QCOMPARE(groupNamed(page, "Trek")->memberCount, qint64(2));

        // "new_group_message"
        a.sendGroup(groupId, "leaving at 6");
        QTRY_VERIFY(groupNamed(page, "Trek")->lastMessage.contains("leaving at 6"));
        QCOMPARE(groupNamed(page, "Trek")->unread, qint64(1));

        // "group_updated"
        QCOMPARE(m_server
                     ->post("/group/update", {{"me", asha.phone}, {"groupId", groupId}, {"name", "Trek 2"}},
                            asha.token)
                     .status,
                 200);
        QTRY_VERIFY(groupNamed(page, "Trek 2"));

        // "group_removed"
        QCOMPARE(m_server
                     ->post("/group/remove", {{"me", asha.phone}, {"groupId", groupId}, {"phone", me.phone}},
                            asha.token)
                     .status,
                 200);
        // After Asha removes me, the group leaves my list.
        QTRY_VERIFY(page->groups().isEmpty());
    }

    // What an event carries goes into its row as drawn, with no fetch of the list: a
    // message in, my echoed send, presence; a changed profile asks for that person only;
    // a burst of group changes is one fetch; a chat left without changes is read and not
    // fetched, one that closed with true is.
    void eventsReachRowsWithoutFetching()
    {
        const auto me = account("Mira");
        const auto asha = account("Asha");
        QVERIFY(becomeMe(me));
        auto a = std::make_unique<Peer>(m_server->baseUrl(), asha);
        QVERIFY(a->waitConnected());
        a->send(me.phone, "hello Mira");
        QVERIFY(a->waitFor("message_sent"));
        const QString groupId = createGroup(asha, "T0", {me.phone});
        auto *page = openHome(me);
        const QString key = "c:" + asha.phone;
        QTRY_COMPARE(page->chatsView()->shownRow(key).sublineShown, QStringLiteral("hello Mira"));
        QTRY_VERIFY(groupNamed(page, "T0"));
        // The wait lets the loads made on opening finish before the log starts, so they are not
        // counted.
        QTest::qWait(150);

        RequestLog log;
        a->send(me.phone, "second");
        QTRY_COMPARE(page->chatsView()->shownRow(key).sublineShown, QStringLiteral("second"));
        // The badge counts both unread messages, "hello Mira" and "second".
        QCOMPARE(page->chatsView()->shownRow(key).badgeText, QStringLiteral("2"));
        SocketService::instance()->sendMessage(me.phone, asha.phone, "mine");
        QTRY_COMPARE(page->chatsView()->shownRow(key).sublineShown, QStringLiteral("mine"));
        QVERIFY(!page->chatsView()->shownRow(key).dot.isEmpty());
        // Destroying the peer disconnects Asha, so her row's presence dot must go.
        a.reset(); // Asha goes offline
        QTRY_VERIFY(page->chatsView()->shownRow(key).dot.isEmpty());
        QCOMPARE(m_server->post("/profile", {{"phone", asha.phone}, {"name", "Asha K"}}, asha.token).status, 200);
        QTRY_COMPARE(page->chatsView()->shownRow(key).nameShown, QStringLiteral("Asha K"));
        QTest::qWait(200);
        // None of the changes above fetched a chat list; the profile change fetched exactly one
        // user, Asha.
        QCOMPARE(log.countPrefix("GET /chats/"), 0);
        QCOMPARE(log.countPrefix("GET /user/" + asha.phone), 1);

        log.clear();
        // Five renames in a row; the home screen may fetch the groups at most twice for all of
        // them, and the last name must show.
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(m_server
                         ->post("/group/update", {{"me", asha.phone}, {"groupId", groupId}, {"name", QString("T%1").arg(i)}},
                                asha.token)
                         .status,
                     200);
        QTRY_VERIFY(groupNamed(page, "T5"));
        QTest::qWait(200);
        QVERIFY2(log.countPrefix("GET /groups/") <= 2, qPrintable(log.lines().join(", ")));

        // Back from the chat: read, no fetch; closed with true: fetched.
        for (const bool changed : {false, true}) {
            // The chat route closes at once, with true in the second pass and nothing in the
            // first; opening the row must clear its badge either way.
            home_routes::routes().openChat = [changed](QWidget *, QString, QString, QString) {
                return home_routes::finished(changed ? tk::Result(true) : std::nullopt);
            };
            log.clear();
            QVERIFY(clickRow(page->chatsView()->list(), key));
            QTRY_COMPARE(page->chatsView()->shownRow(key).badgeText, QString());
            QTest::qWait(200);
            // Only the chat that closed with true causes a chat list fetch.
            QCOMPARE(log.countPrefix("GET /chats/"), changed ? 1 : 0);
        }
    }

    void rowsChipsAndFavourites()
    {
        const auto me = account("Mira");
        const auto asha = account("Asha");
        // A favourite whose group does not exist is stored before signing in; it must not be
        // counted, and it must survive in the store.
        QVERIFY(FavStore::save({"g:stale-group"}));
        QVERIFY(becomeMe(me));
        Peer a(m_server->baseUrl(), asha);
        QVERIFY(a.waitConnected());
        a.send(me.phone, "one");
        a.send(me.phone, "two");
        const QString groupId = createGroup(asha, "Family", {me.phone});
        auto *page = openHome(me);
        // Two items: Asha's chat and the Family group.
        QTRY_COMPARE(page->allItems().size(), 2);
        QTRY_COMPARE(page->chats().value(0).unread, qint64(2));
        auto *view = page->chatsView();
        QCOMPARE(view->chip(chat_list::Filter::Unread)->text(), QStringLiteral("Unread 2"));
        QCOMPARE(view->chip(chat_list::Filter::Fav)->text(),
                 QStringLiteral("Favourites")); // the stale key counts not
        QCOMPARE(view->chip(chat_list::Filter::Groups)->text(), QStringLiteral("Groups 1"));
        QCOMPARE(view->chip(chat_list::Filter::All)->text(), QStringLiteral("All"));
        QTRY_VERIFY(view->list()->isVisible());
        // The group row's subline combines the member count with the last event, here the
        // creation.
        QCOMPARE(view->shownRow("g:" + groupId).sublineShown, QStringLiteral("2 members · Group created"));

        // Long press (right click) on the group row: the sheet adds it to the favourites.
        QVERIFY(clickRow(view->list(), "g:" + groupId, Qt::RightButton));
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        QCOMPARE(drv::overlayActions(m_root.get()), QStringList{"Add to favourites"});
        QVERIFY(input::tap(drv::findAction("favToggle", m_root.get())));
        QTRY_VERIFY(page->favourites().contains("g:" + groupId));
        // The new favourite is appended after the stale key, which is kept.
        QCOMPARE(FavStore::load(), (QStringList{"g:stale-group", "g:" + groupId}));
        QTRY_COMPARE(view->chip(chat_list::Filter::Fav)->text(), QStringLiteral("Favourites 1"));

        // With the Favourites filter only the favourite group is shown; removing it empties the
        // list and shows the favourites hint.
        input::clickAt(view->chip(chat_list::Filter::Fav));
        QCOMPARE(page->filter(), chat_list::Filter::Fav);
        QCOMPARE(view->shownKeys(), QStringList{"g:" + groupId});
        page->toggleFav("g:" + groupId);
        QCOMPARE(view->shownKeys(), QStringList{});
        QCOMPARE(view->emptyText(), QStringLiteral("No favourites yet. Long-press a chat to add it"));
        QCOMPARE(FavStore::load(), QStringList{"g:stale-group"});
    }

    // On a wide desktop window the list keeps a readable width, centred, and the chips and
    // the new-chat button line up with it; a narrow window still uses the whole width.
    void wideWindowKeepsTheListReadable_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }
    void wideWindowKeepsTheListReadable()
    {
        QFETCH(bool, rtl);
        const auto me = account("Mira");
        const auto asha = account("Asha");
        QVERIFY(becomeMe(me));
        Peer a(m_server->baseUrl(), asha);
        QVERIFY(a.waitConnected());
        a.send(me.phone, "hello");
        // The direction is set before the resize and before the page is opened so the page is laid
        // out in it from the start.
        m_root->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        m_root->resize(1280, 800);
        auto *page = openHome(me);
        QTRY_COMPARE(page->allItems().size(), 1);
        auto *list = page->chatsView()->list();
        QTRY_VERIFY(list->isVisible() && !list->rowRect("c:" + asha.phone).isEmpty());
        // Maps a widget's rectangle into the page's coordinates so chips, button and row can be
        // compared.
        const auto inPage = [page](const QWidget *w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
        // The row's column is in viewport coordinates and is mapped into the page the same way.
        const auto rowInPage = [&] {
            const QRect column = page->chatsView()->shownRow("c:" + asha.phone).column;
            return QRect(list->viewport()->mapTo(page, column.topLeft()), column.size());
        };
        const QRect rowRect = rowInPage();
        // At 1280 px the row must be between 600 and 760 px wide instead of filling the window.
        QVERIFY2(rowRect.width() <= 760, qPrintable(QString::number(rowRect.width())));
        QVERIFY(rowRect.width() >= 600);
        // Centred in the page (the scroll bar takes a few pixels at one side).
        QVERIFY(qAbs(rowRect.center().x() - page->width() / 2) <= 12);
        // The first chip starts where the row's avatar does (both 16 px in).
        const QRect all = inPage(page->chatsView()->chip(chat_list::Filter::All));
        // Left to right, the first chip starts 16 px in from the row's left edge; right to left,
        // it ends 16 px in from its right edge, each within 12 px.
        QVERIFY(rtl ? qAbs(all.right() - (rowRect.right() - 16)) <= 12
                    : qAbs(all.left() - (rowRect.left() + 16)) <= 12);
        const QRect fab = inPage(page->findChild<QWidget *>("newChatButton"));
        // The new chat button stays inside the row's width, with 12 px allowed on the right.
        QVERIFY(fab.left() >= rowRect.left() && fab.right() <= rowRect.right() + 12);
        // The button sits on the row's trailing half: right of centre left to right, left of
        // centre right to left.
        QVERIFY(rtl ? fab.left() < rowRect.center().x() : fab.right() > rowRect.center().x());

        // Back at 480 px the row uses nearly the whole width again, at least 440 px.
        m_root->resize(480, 800);
        QTRY_VERIFY(rowInPage().width() >= 440);
        m_root->setLayoutDirection(Qt::LeftToRight);
    }

    // Overlapping reloads: the newest request's answer stands even when an older one
    // arrives after it.
    void staleReplyDoesNotOverwrite()
    {
        const auto me = account("Mira");
        QVERIFY(becomeMe(me));
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        int chatsAsked = 0;
        // The first /chats/ request gets "Stale" after 400 ms; each later one gets "Fresh" at
        // once. Requests for any other path get a plan left as default-constructed.
        relay.plan = [&chatsAsked](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (!path.startsWith(QLatin1String("/chats/")))
                return p;
            p.status = 200;
            if (++chatsAsked == 1) {
                p.delayMs = 400;
                p.body = R"([{"phone":"919811111111","name":"Stale"}])";
            } else {
                p.body = R"([{"phone":"919822222222","name":"Fresh"}])";
            }
            return p;
        };
        config::setServerUrl(relay.baseUrl());
        auto *page = openHome(me); // the first, slow load
        // Waiting for the first request makes sure the slow load is already in flight before the
        // second one starts.
        QTRY_COMPARE(chatsAsked, 1);
        page->loadChats();
        QTRY_COMPARE(page->chats().value(0).name, QStringLiteral("Fresh"));
        // 600 ms is longer than the 400 ms delay, so the stale answer has arrived by then and must
        // have been ignored.
        QTest::qWait(600); // the first answer has come and gone by now
        QCOMPARE(relay.count("/chats/"), 2);
        QCOMPARE(page->chats().value(0).name, QStringLiteral("Fresh"));
    }

    // The More menu in its order; its entries open their screens; the tabs switch pages.
    void menuAndTabs()
    {
        const auto me = account("Mira");
        QVERIFY(becomeMe(me));
        auto *page = openHome(me);
        QVERIFY(input::click(page, QStringLiteral("More")));
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        QCOMPARE(drv::overlayActions(m_root.get()),
                 (QStringList{"New group", "New broadcast", "Starred", "Read all", "Settings"}));
        QVERIFY(input::tap(drv::findAction("menu:starred", m_root.get())));
        QTRY_VERIFY(qobject_cast<StarredPage *>(m_root->navigator()->top()));
        m_root->navigator()->pop();
        QTRY_COMPARE(m_root->navigator()->top(), page);
        QVERIFY(input::click(page, QStringLiteral("More")));
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        QVERIFY(input::tap(drv::findAction("menu:new_broadcast", m_root.get())));
        QTRY_VERIFY(qobject_cast<BroadcastPage *>(m_root->navigator()->top()));
        m_root->navigator()->pop();
        QTRY_COMPARE(m_root->navigator()->top(), page);

        // A tap on a row opens its conversation through its route.
        QStringList chats, groups;
        // Both routes only record what they are given and finish, so a tap can be checked without
        // opening a real conversation.
        home_routes::routes().openChat = [&chats](QWidget *, QString, QString phone, QString) {
            chats << phone;
            return home_routes::finished();
        };
        home_routes::routes().openGroup = [&groups](QWidget *, QString, QString id, QString name) {
            groups << id << name;
            return home_routes::finished();
        };
        const QString groupId = createGroup(me, "Hikers", {account("Asha").phone});
        QTRY_VERIFY(page->chatsView()->shownKeys().contains("g:" + groupId));
        QVERIFY(clickRow(page->chatsView()->list(), "g:" + groupId));
        // Tapping the group row goes through the group route with its id and name, and never
        // through the chat route.
        QTRY_COMPARE(groups, (QStringList{groupId, "Hikers"}));
        QCOMPARE(chats, QStringList{});

        auto *pages = page->findChild<QStackedWidget *>("tabPages");
        input::clickAt(page->findChild<QAbstractButton *>("tab:calls"));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("callsTab"));
        input::clickAt(page->findChild<QAbstractButton *>("tab:status"));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("statusTab"));
        input::clickAt(page->findChild<QAbstractButton *>("tab:chats"));
        QCOMPARE(pages->currentWidget(), page->chatsView());

        // To a screen reader the strip is a page tab list of named page tabs that Press
        // opens; the profile photo and the new chat button are named buttons too.
        QAccessibleInterface *strip = QAccessible::queryAccessibleInterface(page->findChild<QWidget *>("tabStrip"));
        QCOMPARE(strip->role(), QAccessible::PageTabList);
        QStringList tabs;
        for (int i = 0; i < strip->childCount(); ++i) {
            QCOMPARE(strip->child(i)->role(), QAccessible::PageTab);
            tabs << strip->child(i)->text(QAccessible::Name);
        }
        QCOMPARE(tabs, (QStringList{"Chats", "Status", "Calls"}));
        // Child 2 is Calls, following the tab order checked just above.
        strip->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("callsTab"));
        QVERIFY(strip->child(2)->state().checked);
        strip->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(pages->currentWidget(), page->chatsView());
        QAccessibleInterface *profile = QAccessible::queryAccessibleInterface(page->findChild<QWidget *>("profileButton"));
        QCOMPARE(profile->role(), QAccessible::Button);
        QCOMPARE(profile->text(QAccessible::Name), QStringLiteral("Profile"));
        QVERIFY(profile->actionInterface() &&
                profile->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Reached from the window down, as a screen reader walks it.
        const std::function<bool(QAccessibleInterface *)> reaches = [&](QAccessibleInterface *node) {
            if (node == profile)
                return true;
            for (int i = 0; node && i < node->childCount(); ++i) {
                if (reaches(node->child(i)))
                    return true;
            }
            return false;
        };
        QVERIFY(reaches(QAccessible::queryAccessibleInterface(m_root.get())));
        QCOMPARE(QAccessible::queryAccessibleInterface(page->findChild<QWidget *>("newChatButton"))->text(QAccessible::Name),
                 QStringLiteral("New chat"));

        // A language change relabels the chips at once.
        AppLang::set("ar");
        const QString unread = page->chatsView()->chip(chat_list::Filter::Unread)->text();
        const QString groupsChip = page->chatsView()->chip(chat_list::Filter::Groups)->text();
        AppLang::set("en");
        QCOMPARE(unread, i18n::value("ar", "Unread"));
        // The count 1 is the Hikers group created above.
        QCOMPARE(groupsChip, i18n::value("ar", "Groups") + " 1");
        QCOMPARE(page->chatsView()->chip(chat_list::Filter::Unread)->text(), QStringLiteral("Unread"));
    }

    void readAllPostsOnlyForUnreadRows()
    {
        const auto me = account("Mira");
        const auto asha = account("Asha");
        const auto bala = account("Bala");
        QVERIFY(becomeMe(me));
        Peer a(m_server->baseUrl(), asha);
        QVERIFY(a.waitConnected());
        const QString busy = createGroup(asha, "Busy", {me.phone});
        createGroup(asha, "Quiet", {me.phone});
        a.send(me.phone, "unread one");
        a.sendGroup(busy, "unread in group");
        SocketService::instance()->sendMessage(me.phone, bala.phone, "mine, nothing unread");
        auto *page = openHome(me);
        // Two chats: Asha's with one unread, and Bala's, started by me, with none. Two groups:
        // Busy with one unread and Quiet with none.
        QTRY_COMPARE(page->chats().size(), 2);
        QTRY_COMPARE(page->groups().size(), 2);
        QTRY_VERIFY(groupNamed(page, "Busy") && groupNamed(page, "Busy")->unread == 1);

        // The sends above may still have a reload of the lists on its way (the outbox's
        // confirmation asks for one): it is over before the requests are counted.
        RequestLog log;
        QVERIFY(log.settle());
        page->readAll();
        // Read all reloads both lists once and posts one read for the chat and one for the group
        // that have unread messages; Bala's chat and Quiet post nothing.
        QTRY_COMPARE(log.countPrefix("GET /groups/"), 1);
        QTRY_COMPARE(log.countPrefix("GET /chats/"), 1);
        QCOMPARE(log.count("POST /read"), 1);
        QCOMPARE(log.count("POST /group_read"), 1);
        QTRY_COMPARE(page->chatsView()->chip(chat_list::Filter::Unread)->text(), QStringLiteral("Unread"));
        // The server's own list confirms its first chat now has no unread messages.
        QCOMPARE(m_server->get("/chats/" + me.phone, me.token)
                     .json()
                     .array()
                     .at(0)
                     .toObject()
                     .value("unread")
                     .toInt(),
                 0);

        // Nothing unread now: no request but the two reloads.
        log.clear();
        // With nothing unread, Read all still reloads both lists but posts nothing.
        page->readAll();
        QTRY_COMPARE(log.countPrefix("GET /groups/"), 1);
        QTRY_COMPARE(log.countPrefix("GET /chats/"), 1);
        QCOMPARE(log.countPrefix("POST"), 0);
    }

    void groupCreation_data()
    {
        // name is typed as the group's name, checkPeer ticks Asha in the picker, typed goes into
        // the picker's number field with PEER replaced by Asha's phone, deadServer points the
        // client at a port where nothing listens before Create, and message is the expected bottom
        // message.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("checkPeer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("deadServer");
        QTest::addColumn<QString>("message");
        // The name has spaces around it, yet the group is later found as "Hikers".
        QTest::newRow("created") << "  Hikers " << true << "" << false << "Group created";
        QTest::newRow("typed member") << "Hikers" << false << "+PEER" << false << "Group created";
        QTest::newRow("refused: nobody registered")
            << "Hikers" << false << "910000000999" << false << "No Palvo user with this number";
        QTest::newRow("no members") << "Hikers" << false << "" << false << "Enter a name and member numbers";
        QTest::newRow("blank name") << "   " << true << "" << false << "Enter a name and member numbers";
        QTest::newRow("no answer") << "Hikers" << true << "" << true << "Could not connect to the server";
    }
    void groupCreation()
    {
        QFETCH(QString, name);
        QFETCH(bool, checkPeer);
        QFETCH(QString, typed);
        QFETCH(bool, deadServer);
        QFETCH(QString, message);
        const auto me = account("Mira");
        const auto asha = account("Asha");
        QVERIFY(becomeMe(me));
        Peer a(m_server->baseUrl(), asha);
        QVERIFY(a.waitConnected());
        // Asha has written to me, so she is offered in the member picker.
        a.send(me.phone, "hi"); // an earlier chat: Asha is a candidate
        auto *page = openHome(me);
        QTRY_COMPARE(page->chats().size(), 1);

        QVERIFY(chooseFromMore(page, m_root.get(), QStringLiteral("New group")));
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        QCOMPARE(drv::overlayTitle(m_root.get()), QStringLiteral("New group"));
        auto *dialog = drv::topOverlay(m_root.get());
        typeInto(input::findByName(dialog, QStringLiteral("Group name")), name);
        input::clickAt(dialog->findChild<QPushButton *>("chooseMembers"));
        QTRY_COMPARE(drv::overlayTitle(m_root.get()), QStringLiteral("Group members"));
        auto *picker = drv::topOverlay(m_root.get());
        // The picker opens as a separate overlay above the New group dialog.
        QVERIFY(picker != dialog);
        if (checkPeer)
            QVERIFY(clickRow(picker->findChild<RecordListView *>("pickerList"), asha.phone));
        QString numbers = typed;
        // replace() changes numbers in place, which is why the typed value is copied first.
        typeInto(picker->findChild<QLineEdit *>("pickerTyped"),
                 numbers.replace("PEER", asha.phone));
        QVERIFY(input::tap(drv::findAction("pickerDone", m_root.get())));
        QTRY_COMPARE(drv::topOverlay(m_root.get()), dialog);
        // The server is made unreachable only after the picker, so the picker still loaded its
        // candidates; only Create fails.
        if (deadServer)
            config::setServerUrl(QStringLiteral("http://127.0.0.1:9")); // nothing listens there
        RequestLog log;
        QVERIFY(input::tap(drv::findAction("newGroupCreate", m_root.get())));
        QTRY_COMPARE(drv::bottomMessage(m_root.get()), message);
        const bool created = message == QLatin1String("Group created");
        if (created)
            QTRY_VERIFY(groupNamed(page, "Hikers"));
        // The "Enter…" refusals are caught before any request; every other row, the unknown number
        // and the unreachable server included, tries one POST /groups.
        const bool posted = !message.startsWith(QLatin1String("Enter"));
        QCOMPARE(log.count("POST /groups"), posted ? 1 : 0);
        // The server URL is restored before asking the server whether a group exists.
        config::setServerUrl(m_server->baseUrl());
        if (!created)
            QCOMPARE(m_server->get("/groups/" + me.phone, me.token).json().array().size(), 0);
    }

    void groupDialogCancelled()
    {
        const auto me = account("Mira");
        QVERIFY(becomeMe(me));
        auto *page = openHome(me);
        RequestLog log;
        QVERIFY(chooseFromMore(page, m_root.get(), QStringLiteral("New group")));
        QTRY_COMPARE(drv::overlayTitle(m_root.get()), QStringLiteral("New group"));
        auto *dialog = drv::topOverlay(m_root.get());
        typeInto(input::findByName(dialog, QStringLiteral("Group name")), "Hikers");
        // Tab from the name reaches the members entry, which shows that it has the keyboard.
        const tk::Theme before = tk::currentTheme();
        tk::applyTheme(theme_controller::buildTheme(false));
        const auto restore = qScopeGuard([&before] { tk::applyTheme(before); });
        auto *entry = dialog->findChild<QPushButton *>("chooseMembers");
        QVERIFY(entry && !entry->hasFocus());
        // The entry's look without focus is captured first, so after Tab the two images can be
        // compared.
        const QImage unfocused = entry->grab().toImage();
        input::key(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(entry->hasFocus());
        QVERIFY2(entry->grab().toImage() != unfocused,
                 "the focused entry looks as it did without the keyboard");
        QVERIFY(input::tap(drv::findAction("newGroupCancel", m_root.get())));
        QTRY_VERIFY(!drv::topOverlay(m_root.get()));
        // A short wait gives any late request a chance to show up before the log is checked.
        QTest::qWait(50);
        QCOMPARE(log.count("POST /groups"), 0);
        QCOMPARE(drv::bottomMessage(m_root.get()), QString());
    }

    void pickerListAndResult()
    {
        const auto me = account("Mira");
        const auto asha = account("Asha");
        const auto bala = account("Bala");
        QVERIFY(becomeMe(me));
        Peer a(m_server->baseUrl(), asha);
        Peer b(m_server->baseUrl(), bala);
        QVERIFY(a.waitConnected() && b.waitConnected());
        a.send(me.phone, "hi");
        b.send(me.phone, "hey");
        auto *page = openHome(me);
        QTRY_COMPARE(page->chats().size(), 2);

        auto out = std::make_shared<PickOutcome>();
        // Bala is excluded and "910000000777" is already chosen when the picker opens.
        runPicker(page, me.phone, {bala.phone}, {"910000000777"}, out);
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        auto *picker = drv::topOverlay(m_root.get());
        auto *list = picker->findChild<RecordListView *>("pickerList");
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        // Only Asha is offered: Bala is excluded and my own number never appears.
        QCOMPARE(list->shownKeys(), QStringList{asha.phone}); // Bala excluded, me never offered
        // The initial number already counts, so Done shows 1; ticking Asha makes it 2.
        QCOMPARE(drv::findAction("pickerDone", m_root.get())->text(), QStringLiteral("Done (1)"));
        QVERIFY(clickRow(list, asha.phone));
        QCOMPARE(list->indexOfKey(asha.phone).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        QCOMPARE(drv::findAction("pickerDone", m_root.get())->text(), QStringLiteral("Done (2)"));

        typeInto(picker->findChild<QLineEdit *>("pickerSearch"), "zzz");
        QTRY_VERIFY(picker->findChild<Text *>("pickerEmpty")->isVisible());
        QCOMPARE(picker->findChild<Text *>("pickerEmpty")->text(), QStringLiteral("No match"));
        QVERIFY(!list->isVisible());
        typeInto(picker->findChild<QLineEdit *>("pickerSearch"), asha.phone.mid(4, 5));
        QTRY_COMPARE(list->shownKeys(), QStringList{asha.phone});
        QVERIFY(list->isVisible());
        // The check survives the search.
        QCOMPARE(list->indexOfKey(asha.phone).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

        // The typed list has spaces, a plus, an empty entry and Asha again: the result keeps the
        // initial number, Asha once, and 919812345678 without its plus.
        typeInto(picker->findChild<QLineEdit *>("pickerTyped"),
                 " +" + asha.phone + ", ,+919812345678 ");
        QVERIFY(input::tap(drv::findAction("pickerDone", m_root.get())));
        QTRY_VERIFY(out->finished);
        QVERIFY(out->result);
        QCOMPARE(*out->result, (QStringList{"910000000777", asha.phone, "919812345678"}));

        // Cancel gives nothing; no earlier chats (refused request) gives the typing hint.
        out = std::make_shared<PickOutcome>();
        // With the server unreachable the candidate request fails, and the picker shows the hint
        // for typing numbers.
        config::setServerUrl(QStringLiteral("http://127.0.0.1:9"));
        runPicker(page, me.phone, {}, {}, out);
        QVERIFY(drv::waitForOverlay(4000, m_root.get()));
        // The URL is put back as soon as the picker is shown, so nothing after it talks to the
        // dead port.
        config::setServerUrl(m_server->baseUrl());
        QCOMPARE(drv::topOverlay(m_root.get())->findChild<Text *>("pickerEmpty")->text(),
                 QStringLiteral("No earlier chats. Type numbers below"));
        QVERIFY(input::tap(drv::findAction("pickerCancel", m_root.get())));
        QTRY_VERIFY(out->finished);
        QVERIFY(!out->result);
    }

    void broadcastCounts()
    {
        const auto me = account("Mira");
        const auto asha = account("Asha");
        const auto bala = account("Bala");
        QVERIFY(becomeMe(me));
        Peer a(m_server->baseUrl(), asha);
        Peer b(m_server->baseUrl(), bala);
        QVERIFY(a.waitConnected() && b.waitConnected());
        auto *page = new BroadcastPage(me.phone);
        m_root->navigator()->push(page, tk::Transition::None);

        // Numbers separated by commas, a newline, a semicolon and spaces, with a plus on some;
        // Asha appears twice and my own number once.
        typeInto(page->numbersField(), asha.phone + ",\n+" + bala.phone + "; 910000000555, " +
                                           asha.phone + " +" + me.phone);
        // The message has spaces around it; the recipients receive "meeting at 5".
        typeInto(page->messageField(), "  meeting at 5  ");
        QVERIFY(input::click(page, QStringLiteral("Send broadcast")));
        // While sending, the page reports it and the send button is disabled.
        QVERIFY(page->sending());
        QVERIFY(!page->findChild<QPushButton *>("sendBroadcast")->isEnabled());
        // Asha and Bala count once each, the unregistered number is reported, and the duplicate
        // and my own number count nowhere.
        QTRY_COMPARE(drv::bottomMessage(m_root.get()),
                     QStringLiteral("Sent to 2. 1 numbers not found on Palvo"));
        QVERIFY(!page->sending());
        // After a successful send the message field is cleared.
        QCOMPARE(page->messageField()->toPlainText(), QString());
        QTRY_COMPARE(a.received(), QStringList{"meeting at 5"});
        QTRY_COMPARE(b.received(), QStringList{"meeting at 5"});

        // Nobody registered: the text stays.
        typeInto(page->numbersField(), "910000000555\n910000000556");
        typeInto(page->messageField(), "again");
        QVERIFY(input::click(page, QStringLiteral("Send broadcast")));
        QTRY_COMPARE(drv::bottomMessage(m_root.get()),
                     QStringLiteral("Sent to 0. 2 numbers not found on Palvo"));
        QCOMPARE(page->messageField()->toPlainText(), QStringLiteral("again"));

        // All found.
        typeInto(page->numbersField(), bala.phone);
        QVERIFY(input::click(page, QStringLiteral("Send broadcast")));
        // One recipient gets the singular wording.
        QTRY_COMPARE(drv::bottomMessage(m_root.get()), QStringLiteral("Sent to 1 person"));
        QTRY_COMPARE(b.received(), (QStringList{"meeting at 5", "again"}));
    }

    // By keyboard alone: Tab leaves each field for the next (no tab character is typed
    // into the numbers or the message), and Space on the button sends.
    void broadcastByKeyboard()
    {
        const auto me = account("Mira");
        const auto asha = account("Asha");
        QVERIFY(becomeMe(me));
        Peer a(m_server->baseUrl(), asha);
        QVERIFY(a.waitConnected());
        auto *page = new BroadcastPage(me.phone);
        m_root->navigator()->push(page, tk::Transition::None);
        // The window must be active before the fields can take keyboard focus.
        m_root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
        page->numbersField()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(page->numbersField()->hasFocus());
        input::type(page->numbersField(), asha.phone);
        input::key(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(page->messageField()->hasFocus());
        input::type(page->messageField(), "by keys");
        input::key(QApplication::focusWidget(), Qt::Key_Tab);
        auto *send = page->findChild<QPushButton *>("sendBroadcast");
        QVERIFY(send->hasFocus());
        // Neither field holds a tab character, so Tab moved the focus instead of being typed.
        QCOMPARE(page->numbersField()->toPlainText(), asha.phone);
        QCOMPARE(page->messageField()->toPlainText(), QStringLiteral("by keys"));
        input::key(send, Qt::Key_Space);
        QTRY_COMPARE(drv::bottomMessage(m_root.get()), QStringLiteral("Sent to 1 person"));
        QTRY_COMPARE(a.received(), QStringList{"by keys"});
    }

    // The message goes to the "phone" the server answers for a typed number, which may
    // differ from the typed digits.
    void broadcastGoesToTheServersPhone()
    {
        const auto me = account("Mira");
        const auto asha = account("Asha");
        QVERIFY(becomeMe(me)); // the socket stays on the server itself
        Peer a(m_server->baseUrl(), asha);
        QVERIFY(a.waitConnected());
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        // The relay answers the look-up for "5550001" with Asha's phone; requests for other paths
        // get a default-constructed plan.
        relay.plan = [&asha](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path == QLatin1String("/user/5550001")) {
                p.status = 200;
                p.body = QJsonDocument(QJsonObject{{"phone", asha.phone}, {"name", "Asha"}}).toJson();
            }
            return p;
        };
        config::setServerUrl(relay.baseUrl());
        auto *page = new BroadcastPage(me.phone);
        m_root->navigator()->push(page, tk::Transition::None);
        // The typed "+555-0001" is looked up as "5550001", as the relay's count below shows, and
        // the message reaches Asha through the phone the server answered.
        typeInto(page->numbersField(), QStringLiteral("+555-0001"));
        typeInto(page->messageField(), QStringLiteral("hello there"));
        QVERIFY(input::click(page, QStringLiteral("Send broadcast")));
        QTRY_COMPARE(drv::bottomMessage(m_root.get()), QStringLiteral("Sent to 1 person"));
        QCOMPARE(relay.count("/user/5550001"), 1);
        QTRY_COMPARE(a.received(), QStringList{"hello there"});
    }

    void broadcastRefusals_data()
    {
        // count numbers are added after my own number; text is the message; message is the
        // expected refusal.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // 51 numbers besides my own is over the 50-recipient limit.
        QTest::newRow("51 numbers") << 51 << "hi"
                                    << "Maximum 50 recipients";
        QTest::newRow("blank text") << 3 << "   "
                                    << "Enter at least one number and a message";
        // With no other number only my own is left, which is refused like an empty list.
        QTest::newRow("only my own number") << 0 << "hi"
                                            << "Enter at least one number and a message";
    }
    void broadcastRefusals()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(QString, message);
        const auto me = account("Mira");
        QVERIFY(becomeMe(me));
        auto *page = new BroadcastPage(me.phone);
        m_root->navigator()->push(page, tk::Transition::None);
        QStringList numbers{me.phone};
        // Generated numbers start at 910000001000 and go up by one.
        for (int i = 0; i < count; ++i)
            numbers << QString::number(910000001000LL + i);
        typeInto(page->numbersField(), numbers.join(","));
        typeInto(page->messageField(), text);
        RequestLog log;
        QVERIFY(input::click(page, QStringLiteral("Send broadcast")));
        QTRY_COMPARE(drv::bottomMessage(m_root.get()), message);
        // A refused broadcast sends no request at all and keeps the message.
        QCOMPARE(log.lines(), QStringList{});
        QCOMPARE(page->messageField()->toPlainText(), text);
    }

    // A broadcast counts only what the server confirmed and names the numbers it has not:
    // with my link black-holed after the look-ups, none is confirmed in time; the messages
    // stay in the outbox and go, once each, when the link is back.
    void broadcastNamesTheUnconfirmed()
    {
        const auto me = account("Mira");
        const auto asha = account("Asha");
        prefs::freshPrefs().setString(Store::k(QStringLiteral("phone")), me.phone);
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        // Pointing at the relay while signing in routes the socket through the relay; pointing
        // back at the server afterwards sends REST calls straight to it.
        config::setServerUrl(relay.baseUrl());
        QVERIFY(becomeMe(me)); // the socket through the relay, REST straight to the server
        config::setServerUrl(m_server->baseUrl());
        // A 300 ms acknowledgement timeout makes the unconfirmed send show quickly; the scope
        // guard sets it back to 0 when the case ends.
        Outbox::instance()->setAckTimeoutMsForTesting(300);
        const auto restore = qScopeGuard([] { Outbox::instance()->setAckTimeoutMsForTesting(0); });
        Peer a(m_server->baseUrl(), asha);
        QVERIFY(a.waitConnected());
        auto *page = new BroadcastPage(me.phone);
        m_root->navigator()->push(page, tk::Transition::None);
        typeInto(page->numbersField(), asha.phone);
        typeInto(page->messageField(), "through the hole");
        // The relay holds traffic from here on, so look-ups still succeed directly but the socket
        // send is never confirmed.
        relay.holdAll();
        QVERIFY(input::click(page, QStringLiteral("Send broadcast")));
        QTRY_COMPARE_WITH_TIMEOUT(drv::bottomMessage(m_root.get()),
                                  QStringLiteral("Sent to 0 people\nNot confirmed: +") + asha.phone, 5000);
        QCOMPARE(page->messageField()->toPlainText(), QStringLiteral("through the hole"));
        QCOMPARE(a.received(), QStringList{});
        // Dropping and restoring the relay lets the socket reconnect; the message waiting in the
        // outbox arrives exactly once and the outbox empties.
        relay.dropAll();
        relay.restore();
        QTRY_COMPARE_WITH_TIMEOUT(a.received(), QStringList{"through the hole"}, 5000);
        QTRY_VERIFY(Outbox::instance()->entries().isEmpty());
    }

    // Without a connected socket nothing could leave: refused, text kept, nobody counted.
    void broadcastWithoutConnection()
    {
        const auto me = account("Mira");
        const auto asha = account("Asha");
        QVERIFY(becomeMe(me));
        Peer a(m_server->baseUrl(), asha);
        QVERIFY(a.waitConnected());
        auto *page = new BroadcastPage(me.phone);
        m_root->navigator()->push(page, tk::Transition::None);
        // The socket is disconnected after the page is open, so the refusal comes from the missing
        // connection rather than from the page's setup.
        SocketService::instance()->disconnect();
        typeInto(page->numbersField(), asha.phone);
        typeInto(page->messageField(), "are you there");
        RequestLog log;
        QVERIFY(input::click(page, QStringLiteral("Send broadcast")));
        QTRY_COMPARE(drv::bottomMessage(m_root.get()), QStringLiteral("Could not connect to the server"));
        QCOMPARE(page->messageField()->toPlainText(), QStringLiteral("are you there"));
        QVERIFY(!page->sending());
        // No number is even looked up without a connection.
        QCOMPARE(log.countPrefix("GET /user/"), 0);
        QTest::qWait(100);
        QCOMPARE(a.received(), QStringList{});
    }

    // A long message previews on at most three lines, the last one cut with an ellipsis,
    // and all three lines fully visible; a short one is shown whole.
    void starredPreviewLines_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("cut");
        // Four words fit on one line; 120 words need cutting.
        QTest::newRow("short") << 4 << false;
        QTest::newRow("long") << 120 << true;
    }
    void starredPreviewLines()
    {
        QFETCH(int, words);
        QFETCH(bool, cut);
        QStringList text;
        for (int i = 0; i < words; ++i)
            text << QStringLiteral("word%1").arg(i);
        QVERIFY(StarStore::add({{"id", "long"}, {"from", "911"}, {"text", text.join(' ')}, {"time", 1}}, false));
        auto *page = new StarredPage(QStringLiteral("900"));
        m_root->navigator()->push(page, tk::Transition::None);
        QTRY_VERIFY(page->list()->isVisible() && !page->list()->rowRect("long").isEmpty());
        const auto row = page->shownRow("long");
        // The preview has between one and three lines.
        QVERIFY(!row.previewLines.isEmpty() && row.previewLines.size() <= 3);
        const QString shown = row.previewLines.join(' ');
        // The last line ends with an ellipsis exactly when the text was cut.
        QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
        QVERIFY(shown.startsWith(QStringLiteral("word0 word1")));
        if (!cut)
            QCOMPARE(shown, text.join(' '));
        // A long text takes exactly three lines, a short one exactly one.
        QCOMPARE(row.previewLines.size(), cut ? 3 : 1);
        // Nothing clipped: the row is as tall as its lines need.
        const QRect drawn = page->list()->rowRect("long");
        // The preview's bottom must lie within the row as drawn, so no line is clipped.
        QVERIFY2(row.preview.bottom() <= drawn.bottom(),
                 qPrintable(QStringLiteral("%1 > %2").arg(row.preview.bottom()).arg(drawn.bottom())));
    }

    void starredRows()
    {
        const auto me = account("Mira");
        // A fixed local time lets the dates in the rows be compared as text.
        const qint64 march5 = QDateTime(QDate(2025, 3, 5), QTime(9, 7)).toMSecsSinceEpoch();
        QVERIFY(StarStore::add(
            {{"id", "m1"}, {"from", me.phone}, {"to", "911"}, {"text", "[img]a.jpg"}, {"time", march5}},
            false));
        QVERIFY(StarStore::add({{"id", "m2"},
                                {"from", "919811111111"},
                                {"groupId", "g1"},
                                {"senderName", "Asha"},
                                {"text", "[doc]x.pdf|Plan.pdf|120"},
                                {"time", march5 + 60000}},
                               true));
        QVERIFY(StarStore::add({{"id", "m3"},
                                {"from", "919822222222"},
                                {"groupId", "g1"},
                                {"text", "see you"},
                                {"time", QDateTime(QDate(2024, 12, 31), QTime(23, 59)).toMSecsSinceEpoch()}},
                               true));
        auto *page = new StarredPage(me.phone);
        m_root->navigator()->push(page, tk::Transition::None);
        QVERIFY(page->loaded());
        auto *list = page->list();
        QTRY_VERIFY(list->isVisible());
        // The rows come in the reverse of the order added here, so m3, though the oldest, is
        // first.
        QCOMPARE(list->shownKeys(), (QStringList{"m3", "m2", "m1"}));
        QStringList titles, previews, dates;
        for (const auto &id : list->shownKeys()) {
            const auto row = page->shownRow(id);
            titles << row.titleShown;
            previews << row.previewLines.join('\n');
            dates << row.dateLines.join('\n');
        }
        // m3 has no sender name and shows its phone, m2 shows its sender name, and m1, sent by me,
        // shows "You".
        QCOMPARE(titles, (QStringList{"919822222222", "Asha", "You"}));
        QCOMPARE(previews, (QStringList{"see you", "📄 Plan.pdf", "📷 Photo"}));
        // Dates are shown as day/month/year with hours and minutes; m2 is 60000 ms, one minute,
        // after m1.
        QCOMPARE(dates, (QStringList{"31/12/2024\n23:59", "5/3/2025\n09:08", "5/3/2025\n09:07"}));

        // A star added elsewhere shows only on the next opening.
        QVERIFY(
            StarStore::add({{"id", "m4"}, {"from", me.phone}, {"text", "later"}, {"time", march5}}, false));
        // A star added while the page is open does not appear until the page reads the store
        // again.
        QCOMPARE(page->items().size(), 3);

        // A tap on the row itself does nothing; its star unstars.
        input::clickAt(list->viewport(), page->shownRow("m3").title.center());
        QVERIFY(StarStore::isStarred("m3"));
        // Unstarring m3 and m2 makes the page read the store again, so m4 now appears alongside
        // m1.
        for (const QString id : {"m3", "m2"})
            input::clickAt(list->viewport(), page->shownRow(id).star.center());
        QCOMPARE(page->items().size(), 2); // m4 and m1: the store as it is now
        QCOMPARE(list->shownKeys(), (QStringList{"m4", "m1"}));
        QVERIFY(!StarStore::isStarred("m2"));
        for (const QString id : {"m4", "m1"})
            input::clickAt(list->viewport(), page->shownRow(id).star.center());
        QVERIFY(page->items().isEmpty());
        QVERIFY(page->findChild<Text *>("starredEmpty")->isVisible());
    }

    // The chat list by keyboard alone: the rows are list items named by all they show (the
    // chat, its last message, its time, the unread count); Up and Down move through them,
    // Enter or Space opens the current one, and so does a screen reader's Press.
    void chatRowsByKeyboard()
    {
        const auto me = account("Mira");
        const auto asha = account("Asha");
        const auto bala = account("Bala");
        QVERIFY(becomeMe(me));
        Peer a(m_server->baseUrl(), asha);
        QVERIFY(a.waitConnected());
        a.send(me.phone, "one");
        a.send(me.phone, "two");
        // Waiting until the server lists Asha's chat ensures her messages are stored before mine
        // to Bala.
        QTRY_COMPARE(m_server->get("/chats/" + me.phone, me.token).json().array().size(), 1);
        // The short wait gives my message to Bala a later time, so Bala's row comes first.
        QTest::qWait(5);
        SocketService::instance()->sendMessage(me.phone, bala.phone, "hi Bala"); // newest, nothing unread
        auto *page = openHome(me);
        auto *list = page->chatsView()->list();
        QTRY_COMPARE(page->chatsView()->shownKeys(), (QStringList{"c:" + bala.phone, "c:" + asha.phone}));
        QTRY_VERIFY(list->isVisible());

        QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
        QVERIFY(rows);
        QCOMPARE(rows->text(QAccessible::Name), QStringLiteral("Chats"));
        QCOMPARE(rows->childCount(), 2);
        QCOMPARE(rows->child(0)->role(), QAccessible::ListItem);
        // Formats a row's time the way the row shows it, so the accessible names can be built for
        // comparison.
        const auto at = [page](const QString &phone) { return chat_list::fmt(chatOf(page, phone)->time); };
        // Bala's row has nothing unread, so its name has no count part.
        QCOMPARE(rows->child(0)->text(QAccessible::Name), QStringLiteral("Bala, hi Bala, ") + at(bala.phone));
        QCOMPARE(rows->child(1)->text(QAccessible::Name),
                 QStringLiteral("Asha, two, %1, 2 unread messages").arg(at(asha.phone)));

        QStringList opened;
        home_routes::routes().openChat = [&opened](QWidget *, QString, QString phone, QString name) {
            opened << phone + ":" + name;
            return home_routes::finished();
        };
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        // The list's current row is the first when it takes focus; Down then Return opens Asha, Up
        // then Space opens Bala.
        QCOMPARE(list->currentIndex().row(), 0);
        input::key(list, Qt::Key_Down);
        input::key(list, Qt::Key_Return);
        QTRY_COMPARE(opened, QStringList{asha.phone + ":Asha"});
        input::key(list, Qt::Key_Up);
        input::key(list, Qt::Key_Space);
        QTRY_COMPARE(opened, (QStringList{asha.phone + ":Asha", bala.phone + ":Bala"}));

        // A screen reader's Press on the second row, Asha's, opens it through the same route.
        QAccessibleActionInterface *actions = rows->child(1)->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(opened.size(), 3);
        QCOMPARE(opened.last(), asha.phone + ":Asha");
    }

    // The keyboard could not reach the profile photo in the app bar, and the tab it reached
    // under the bar showed no sign of having it.
    void appBarAndTabsByKeyboard()
    {
        const auto me = account("Mira");
        QVERIFY(becomeMe(me));
        int profiles = 0;
        home_routes::routes().openProfile = [&profiles](QWidget *, QString) {
            ++profiles;
            return home_routes::finished();
        };
        auto *page = openHome(me);
        QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
        auto *profile = page->findChild<QWidget *>("profileButton");
        auto *chatsTab = page->findChild<QAbstractButton *>("tab:chats");
        QVERIFY(profile && chatsTab);
        // Tab goes round the page: the photo and the chosen tab are on its way.
        bool metProfile = false;
        bool metTab = false;
        // At most 30 Tab presses go round the page, stopping once both the photo and the tab have
        // been met.
        for (int i = 0; i < 30 && !(metProfile && metTab); ++i) {
            input::key(page, Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            if (focus == profile && !metProfile) {
                metProfile = true;
                // Return on the photo opens the profile route; focus is put back on the photo so
                // Tab continues from there.
                input::key(page, Qt::Key_Return);
                QTRY_COMPARE(profiles, 1);
                profile->setFocus(Qt::TabFocusReason);
            } else if (focus == chatsTab && !metTab) {
                metTab = true;
                QApplication::processEvents();
                // The tab's look while it has focus is captured, then compared with its look after
                // Tab moves on.
                const QImage focused = input::shown(chatsTab);
                input::key(page, Qt::Key_Tab); // on, and the tab no longer has the keyboard
                QVERIFY(!chatsTab->hasFocus());
                QApplication::processEvents();
                QVERIFY2(input::shown(chatsTab) != focused,
                         "the focused tab looks as it does without the focus");
            }
        }
        QVERIFY2(metProfile, "Tab never reached the profile photo");
        QVERIFY2(metTab, "Tab never reached the chosen tab");
    }

    // What the new chat, settings and profile screens close with decides what the home
    // screen does next.
    void routesAndWhatTheyCloseWith_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("then");
        QTest::newRow("new chat: group") << "newChat" << QVariant("group") << "new group dialog";
        // PEER is replaced by Asha's phone before the route is used.
        QTest::newRow("new chat: a person") << "newChat" << QVariant(QVariantMap{{"phone", "PEER"}, {"name", "Asha"}})
                                            << "chat opened";
        QTest::newRow("new chat: nothing") << "newChat" << QVariant() << "nothing";
        QTest::newRow("settings: logout") << "settings" << QVariant("logout") << "logged out";
        QTest::newRow("settings: back") << "settings" << QVariant() << "nothing";
        QTest::newRow("profile: changed") << "profile" << QVariant(true) << "all reloaded";
        QTest::newRow("profile: unchanged") << "profile" << QVariant(false) << "photo reloaded";
    }
    void routesAndWhatTheyCloseWith()
    {
        QFETCH(QString, route);
        QFETCH(QVariant, result);
        QFETCH(QString, then);
        const auto me = account("Mira");
        const auto asha = account("Asha");
        QVERIFY(becomeMe(me));
        auto *page = openHome(me);
        QPointer<ChatListPage> alive(page);
        QTRY_VERIFY(page->myPhoto() == std::nullopt);
        QTest::qWait(100); // the opening loads are done
        if (result.typeId() == QMetaType::QVariantMap) {
            QVariantMap person = result.toMap();
            person.insert("phone", asha.phone);
            result = person;
        }
        // An invalid variant means the screen closed with no result.
        const tk::Result closed = result.isValid() ? tk::Result(result) : std::nullopt;
        QStringList asked, opened;
        // Builds one route per screen that records its name and closes with the case's result.
        const auto screen = [closed, &asked](QString name) {
            return [closed, &asked, name](QWidget *, QString) {
                asked << name;
                return home_routes::finished(closed);
            };
        };
        home_routes::routes().newChat = screen("newChat");
        home_routes::routes().openSettings = screen("settings");
        home_routes::routes().openProfile = screen("profile");
        home_routes::routes().openChat = [&opened](QWidget *, QString, QString phone, QString name) {
            opened << phone + ":" + name;
            return home_routes::finished();
        };
        RequestLog log;
        if (route == QLatin1String("newChat")) {
            input::clickAt(page->findChild<QPushButton *>("newChatButton"));
        } else if (route == QLatin1String("settings")) {
            QVERIFY(input::click(page, QStringLiteral("More")));
            QVERIFY(drv::waitForOverlay(2000, m_root.get()));
            QVERIFY(input::tap(drv::findAction("menu:settings", m_root.get())));
        } else {
            QVERIFY(input::click(page, QStringLiteral("Profile")));
        }
        QTRY_COMPARE(asked, QStringList{route});
        if (then == QLatin1String("new group dialog")) {
            QVERIFY(drv::waitForOverlay(2000, m_root.get()));
            QCOMPARE(drv::overlayTitle(m_root.get()), QStringLiteral("New group"));
        } else if (then == QLatin1String("chat opened")) {
            QTRY_COMPARE(opened, QStringList{asha.phone + ":Asha"});
            // A chat opened from the new chat screen reloads the chat list once when it closes.
            QTRY_COMPARE(log.countPrefix("GET /chats/"), 1); // the chat closed: the chats reload
        } else if (then == QLatin1String("logged out")) {
            // Logging out destroys the home page and puts the login page on top.
            QTRY_VERIFY(!alive);
            QCOMPARE(m_root->navigator()->top()->metaObject()->className(), "LoginPage");
        } else if (then == QLatin1String("all reloaded") || then == QLatin1String("photo reloaded")) {
            // A changed profile reloads my user and both lists; an unchanged one reloads only my
            // user.
            const int lists = then == QLatin1String("all reloaded") ? 1 : 0;
            QTRY_COMPARE(log.countPrefix("GET /user/"), 1);
            QTRY_COMPARE(log.countPrefix("GET /chats/"), lists);
            QTRY_COMPARE(log.countPrefix("GET /groups/"), lists);
        }
        QTest::qWait(100);
        // When a screen closes with nothing, no dialog, chat or other page follows.
        if (then == QLatin1String("nothing")) {
            QVERIFY(!drv::topOverlay(m_root.get()));
            QCOMPARE(opened, QStringList{});
            QCOMPARE(m_root->navigator()->top(), page);
        }
    }

    // In the dark theme the picker's list shows the dialog's surface, not a black box.
    void pickerInTheDark()
    {
        tk::applyTheme(palvo_theme::palvoDarkTheme());
        const auto me = account("Mira");
        const auto asha = account("Asha");
        QVERIFY(becomeMe(me));
        Peer a(m_server->baseUrl(), asha);
        QVERIFY(a.waitConnected());
        a.send(me.phone, "hi");
        auto *page = openHome(me);
        QTRY_COMPARE(page->chats().size(), 1);
        auto out = std::make_shared<PickOutcome>();
        runPicker(page, me.phone, {}, {}, out);
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        auto *list = drv::topOverlay(m_root.get())->findChild<RecordListView *>("pickerList");
        QTRY_VERIFY(list && list->isVisible() && !list->rowRect(asha.phone).isEmpty());
        // The window as drawn: below the rows the list shows what the dialog shows beside it.
        const QImage img = m_root->grab().toImage();
        const QRect row = list->rowRect(asha.phone);
        // There must be room 10 px below the last row for the pixel to sample.
        QVERIFY(row.bottom() + 10 < list->viewport()->height());
        // One pixel is taken in the list 10 px below the row, at the middle of its width; the
        // other 8 px left of the list, in the dialog.
        const QPoint below = list->viewport()->mapTo(m_root.get(), QPoint(list->viewport()->width() / 2, row.bottom() + 10));
        const QPoint beside = list->mapTo(m_root.get(), QPoint(-8, list->height() / 2));
        const QColor inList = img.pixelColor(below);
        const QColor panel = img.pixelColor(beside);
        // The two colours may differ by at most 6 summed over red, green and blue.
        QVERIFY2(qAbs(inList.red() - panel.red()) + qAbs(inList.green() - panel.green()) +
                         qAbs(inList.blue() - panel.blue()) <= 6,
                 qPrintable(inList.name() + " below the rows, " + panel.name() + " beside the list"));
        QVERIFY(input::tap(drv::findAction("pickerCancel", m_root.get())));
        QTRY_VERIFY(out->finished);
        // The light theme is put back here as well as in cleanup.
        tk::applyTheme(palvo_theme::palvoTheme());
    }

    void logoutReplacesTheStack()
    {
        const auto me = account("Mira");
        QVERIFY(becomeMe(me));
        auto *page = openHome(me);
        QPointer<ChatListPage> alive(page);
        // Logging out leaves only the login page on the stack, clears the token and the socket,
        // and the old token is refused by the server with 401.
        page->logout();
        QTRY_VERIFY(!alive);
        QCOMPARE(m_root->navigator()->depth(), 1);
        QCOMPARE(m_root->navigator()->top()->metaObject()->className(), "LoginPage");
        QVERIFY(!Session::token);
        QVERIFY(!SocketService::instance()->socket());
        QCOMPARE(m_server->get("/chats/" + me.phone, me.token).status, 401);
    }
};

QTEST_MAIN(HomeScreenTest)
#include "home_screen_test.moc"
