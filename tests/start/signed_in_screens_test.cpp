// Every screen a signed-in user reaches, with its dialogs, sheets and menus, as a screen
// reader meets it, in light, dark and Arabic: the shared check walks the accessibility
// interface of the whole window (rows, tabs and painted parts included) and finds nothing.
// Against the development server, with a chat, a group and messages to show.
#include "calls/call_log.h"
#include "core/api.h"
#include "core/star_store.h"
#include "core/i18n.h"
#include "core/socket_service.h"
#include "dev_server.h"
#include "groups/group_chat_page.h"
#include "groups/group_info_page.h"
#include "home/new_chat_page.h"
#include "home/starred_page.h"
#include "peer.h"
#include "prefs_sandbox.h"
#include "settings/app_lock_page.h"
#include "settings/blocked_page.h"
#include "settings/contact_page.h"
#include "settings/language_page.h"
#include "settings/privacy_page.h"
#include "settings/profile_page.h"
#include "settings/settings_page.h"
#include "settings/sound_settings_page.h"
#include "chat/chat_page.h"
#include "start/main.h"
#include "start/my_app.h"
#include "start/theme_controller.h"
#include "status/text_status_page.h"
#include "stickers/sticker_packs_page.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/overlay_driver.h"
#include "widgets/record_list_view.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "overlay_input.h"
#include "user_input.h"

#include <QTest>
#include <QSignalSpy>

#include <functional>

using palvo::test::DevServer;
using palvo::test::Peer;
using palvo::test::SignedIn;

namespace {

// Accounts and the group id built once in initTestCase and handed read-only to every screen's open
// function: me is the account the app signs in as, asha and bala are the other two members of the
// Trek group, and only asha has a live Peer that sends messages.
struct World {
    SignedIn me, asha, bala;
    QString groupId;
};

using Open = std::function<void(MyApp *, const World &)>;

// A data-row label plus the steps that take a freshly started, signed-in app from its home screen
// to that screen; rows refer to a Screen by its index in screens().
struct Screen {
    const char *name;
    Open open;
};

// Fails with the object name as the message when the button is missing, hidden or cannot be
// brought into reach. A QVERIFY here returns only from this helper, so callers must check
// QTest::currentTestFailed() afterwards.
void click(MyApp *app, const QString &objectName)
{
    auto *button = app->findChild<QAbstractButton *>(objectName);
    QVERIFY2(button, qPrintable(objectName));
    QVERIFY2(button->isVisible(), qPrintable(objectName));
    // clickAt presses at the button's drawn position, so the button must first be revealed or the
    // press would land on whatever is drawn there instead.
    QVERIFY2(palvo::test::input::reveal(button), qPrintable(objectName));
    palvo::test::input::clickAt(button); // where it is drawn, as a user reaches the screen
}

// Transition::None puts the page on top at once, so the next step can look it up through
// navigator()->top(). The page is returned so a caller can keep using it.
template <typename Page> Page *push(MyApp *app, Page *page)
{
    app->navigator()->push(page, tk::Transition::None);
    return page;
}

/// The list's rows have arrived.
void waitForRows(MyApp *app, const QString &listName)
{
    // The lambda is invoked (note the trailing ()) on every poll, for up to 8 seconds. It searches
    // the current top page afresh each time, because the list or its model may only appear after
    // the page is shown. A list with a model but zero rows still counts as not ready.
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            auto *list = app->navigator()->top()->findChild<RecordListView *>(listName);
            return list && list->model() && list->model()->rowCount() > 0;
        }(),
        qPrintable(listName), 8000);
}

// Opens the menu behind a button and waits up to 3 seconds for its overlay.
void openMenuOf(MyApp *app, const QString &button)
{
    click(app, button);
    QVERIFY(tk::testing::waitForOverlay(3000, app));
}

/// The first message's menu, as a screen reader opens it.
void openMessageMenu(MyApp *app)
{
    // Must run after waitForRows, because child(0) of the list's accessible interface is its first
    // row and needs a loaded model. The menu is opened through the row's accessible action rather
    // than a pointer click, so the action path itself is exercised.
    auto *list = app->navigator()->top()->findChild<RecordListView *>(QStringLiteral("messageList"));
    QVERIFY(list);
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(list)->child(0);
    QVERIFY(row && row->actionInterface());
    row->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QVERIFY(tk::testing::waitForOverlay(3000, app));
}

// A function-local static, built on first use. The data function and the test function therefore
// see the same list in the same order, and the int stored in each data row stays a valid index
// into it.
const QList<Screen> &screens()
{
    static const QList<Screen> all{
        {"home, chats", [](MyApp *app, const World &) { waitForRows(app, QStringLiteral("chatRows")); }},
        {"home, status", [](MyApp *app, const World &) { click(app, QStringLiteral("tab:status")); }},
        {"home, calls",
         [](MyApp *app, const World &w) {
             // Two call-log entries, one per contact, are added before the calls tab opens so that
             // it has rows to show.
             CallLog::add(w.asha.phone, w.asha.name, false, true, true, 65);
             CallLog::add(w.bala.phone, w.bala.name, true, false, false, 0);
             click(app, QStringLiteral("tab:calls"));
         }},
        {"home menu", [](MyApp *app, const World &) { openMenuOf(app, QStringLiteral("moreButton")); }},
        {"new chat", [](MyApp *app, const World &w) { push(app, new NewChatPage(w.me.phone)); }},
        {"new group",
         [](MyApp *app, const World &) {
             openMenuOf(app, QStringLiteral("moreButton"));
             // answer picks the "menu:new_group" entry in the open menu. It fails if the entry is
             // missing.
             QVERIFY(palvo::test::input::answer(QStringLiteral("menu:new_group"), app));
             QTRY_VERIFY(app->findChild<QWidget *>(QStringLiteral("newGroupContent")));
         }},
        {"member picker",
         [](MyApp *app, const World &) {
             openMenuOf(app, QStringLiteral("moreButton"));
             QVERIFY(palvo::test::input::answer(QStringLiteral("menu:new_group"), app));
             // chooseMembers only exists once the new-group page is up, so the test waits for it
             // before clicking.
             QTRY_VERIFY(app->findChild<QWidget *>(QStringLiteral("chooseMembers")));
             click(app, QStringLiteral("chooseMembers"));
             QTRY_VERIFY_WITH_TIMEOUT(app->findChild<QWidget *>(QStringLiteral("memberPicker")), 5000);
         }},
        {"starred",
         [](MyApp *app, const World &w) {
             // One starred message from Asha to me gives the starred page a row to wait for. The
             // test fails if the store rejects it.
             QVERIFY(StarStore::add(QJsonObject{{"id", "s1"},
                                                {"from", w.asha.phone},
                                                {"to", w.me.phone},
                                                {"text", "Bring the map"},
                                                {"time", 1797400000000.0}},
                                    false));
             push(app, new StarredPage(w.me.phone));
             waitForRows(app, QStringLiteral("starredList"));
         }},
        {"chat",
         [](MyApp *app, const World &w) {
             // Asha's direct message, sent in initTestCase, is what fills this message list.
             push(app, new ChatPage(w.me.phone, w.asha.phone, w.asha.name));
             waitForRows(app, QStringLiteral("messageList"));
         }},
        {"chat, message menu",
         [](MyApp *app, const World &w) {
             push(app, new ChatPage(w.me.phone, w.asha.phone, w.asha.name));
             waitForRows(app, QStringLiteral("messageList"));
             // Order matters: rows first, then the first row's menu.
             openMessageMenu(app);
         }},
        {"chat, emoji",
         [](MyApp *app, const World &w) {
             push(app, new ChatPage(w.me.phone, w.asha.phone, w.asha.name));
             click(app, QStringLiteral("emojiButton"));
             QTRY_VERIFY(app->findChild<QWidget *>(QStringLiteral("emojiPanelTabs")));
         }},
        {"chat, stickers",
         [](MyApp *app, const World &w) {
             push(app, new ChatPage(w.me.phone, w.asha.phone, w.asha.name));
             click(app, QStringLiteral("emojiButton"));
             // The sticker tab exists only inside the emoji panel, so the test waits for it to
             // appear before clicking it.
             QTRY_VERIFY(app->findChild<QWidget *>(QStringLiteral("tab:stickers")));
             click(app, QStringLiteral("tab:stickers"));
         }},
        {"chat, symbols",
         [](MyApp *app, const World &w) {
             push(app, new ChatPage(w.me.phone, w.asha.phone, w.asha.name));
             click(app, QStringLiteral("emojiButton"));
             QTRY_VERIFY(app->findChild<QWidget *>(QStringLiteral("tab:symbols")));
             click(app, QStringLiteral("tab:symbols"));
         }},
        {"chat, attach",
         [](MyApp *app, const World &w) {
             push(app, new ChatPage(w.me.phone, w.asha.phone, w.asha.name));
             click(app, QStringLiteral("attachButton"));
             QVERIFY(tk::testing::waitForOverlay(3000, app));
         }},
        {"contact", [](MyApp *app, const World &w) { push(app, new ContactPage(w.asha.phone, w.asha.name)); }},
        {"group chat",
         [](MyApp *app, const World &w) {
             // Opens the group created in initTestCase. Its list is filled by Asha's "Boots
             // packed" group message.
             push(app, new GroupChatPage(w.me.phone, w.groupId, QStringLiteral("Trek")));
             waitForRows(app, QStringLiteral("messageList"));
         }},
        {"group info",
         [](MyApp *app, const World &w) {
             push(app, new GroupInfoPage(w.me.phone, w.groupId));
             // The group-members list has rows only once the members of Trek have loaded.
             waitForRows(app, QStringLiteral("groupMembers"));
         }},
        {"settings", [](MyApp *app, const World &w) { push(app, new SettingsPage(w.me.phone)); }},
        {"theme dialog",
         [](MyApp *app, const World &w) {
             push(app, new SettingsPage(w.me.phone));
             click(app, QStringLiteral("settings_appearance"));
             QVERIFY(tk::testing::waitForOverlay(3000, app));
         }},
        {"profile", [](MyApp *app, const World &w) { push(app, new ProfilePage(w.me.phone)); }},
        {"privacy", [](MyApp *app, const World &) { push(app, new PrivacyPage); }},
        {"language", [](MyApp *app, const World &) { push(app, new LanguagePage); }},
        {"app lock", [](MyApp *app, const World &) { push(app, new AppLockPage); }},
        {"blocked", [](MyApp *app, const World &) { push(app, new BlockedPage); }},
        {"sounds",
         [](MyApp *app, const World &) {
             // No contact is given (std::nullopt). The second argument is the page title.
             push(app, new SoundSettingsPage(std::nullopt, QStringLiteral("Notifications & sounds")));
         }},
        {"tone picker",
         [](MyApp *app, const World &) {
             push(app, new SoundSettingsPage(std::nullopt, QStringLiteral("Notifications & sounds")));
             // The tone picker opens as an overlay from the tone row on the sounds page.
             click(app, QStringLiteral("toneRow"));
             QVERIFY(tk::testing::waitForOverlay(3000, app));
         }},
        {"sticker packs", [](MyApp *app, const World &) { push(app, new StickerPacksPage); }},
        {"text status", [](MyApp *app, const World &) { push(app, new TextStatusPage); }},
    };
    return all;
}

} // namespace

// Each data row starts its own app from a freshly written prefs file, so rows share nothing but
// the server, its accounts and the messages seeded once.
class SignedInScreensTest : public QObject {
    Q_OBJECT
    palvo::test::PrefsSandbox m_prefs;
    // Created once in initTestCase and kept for the whole run, so every row talks to the same
    // server and the same seeded data.
    std::unique_ptr<DevServer> m_server;
    // Kept alive for the whole run so Asha's connection outlives initTestCase.
    std::unique_ptr<Peer> m_asha;
    World m_world;
    // A QPointer, so cleanup's delete is a no-op if the app is already gone.
    QPointer<MyApp> m_app;

    void startSignedIn()
    {
        // fresh() hands out a new prefs file. Writing the dev server's URL and my token, phone and
        // name into it makes appMain start signed in, with no sign-in screens.
        const QString path = m_prefs.fresh();
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"server_url", m_server->baseUrl()},
                                          {"token", m_world.me.token},
                                          {"phone", m_world.me.phone},
                                          {"name", m_world.me.name}})
                    .toJson());
        f.close();
        m_app = appMain({});
        // A fixed phone-sized window, so every row lays out at the same size.
        m_app->resize(420, 780);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
        // The home chat list appearing, within 8 seconds, is the sign that start-up has finished.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->findChild<QWidget *>(QStringLiteral("chatListPage")), 8000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        // With animations off, pushed pages are in place at once, without waiting for transitions.
        tk::Navigator::setAnimationsEnabled(false);
        m_server = std::make_unique<DevServer>(QStringList{"--otp-interval", "0"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        m_world.me = m_server->signIn(QStringLiteral("919822200001"), QStringLiteral("Mira"));
        m_world.asha = m_server->signIn(QStringLiteral("919822200002"), QStringLiteral("Asha"));
        m_world.bala = m_server->signIn(QStringLiteral("919822200003"), QStringLiteral("Bala"));
        // All three sign-ins must succeed, or no screen has the data it needs.
        QVERIFY(m_world.me.isValid() && m_world.asha.isValid() && m_world.bala.isValid());
        const auto group = m_server->post(QStringLiteral("/groups"),
                                          {{"name", "Trek"},
                                           {"creator", m_world.me.phone},
                                           {"members", QJsonArray{m_world.asha.phone, m_world.bala.phone}}},
                                          m_world.me.token);
        // toVariant().toString() accepts the id whether the server sends it as a number or as a
        // string. An empty result fails the next line.
        m_world.groupId = group.object().value(QStringLiteral("id")).toVariant().toString();
        QVERIFY(!m_world.groupId.isEmpty());
        m_asha = std::make_unique<Peer>(m_server->baseUrl(), m_world.asha);
        // Asha must be connected before sending, or the two messages below could be lost.
        QVERIFY(m_asha->waitConnected());
        m_asha->send(m_world.me.phone, QStringLiteral("Are you coming tonight?"));
        m_asha->sendGroup(m_world.groupId, QStringLiteral("Boots packed"));
        // Waits until the server lists exactly one chat for me, so Asha's message is stored before
        // any row starts the app.
        QTRY_COMPARE(m_server->get("/chats/" + m_world.me.phone, m_world.me.token).json().array().size(), 1);
    }

    // Runs after each data row. It deletes the app and resets the shared singletons (socket,
    // token, language, theme), so the next row starts from the same state however this one ended.
    void cleanup()
    {
        delete m_app;
        SocketService::instance()->dispose();
        Session::token.reset();
        AppLang::set(QString());
        ThemeController::set(ThemeMode::Light);
    }

    // Each screen becomes three rows, one per look. For example, index 8 ("chat") yields "chat,
    // light", "chat, dark" and "chat, ar". The 28 screens give 84 rows in all.
    void everyScreenAsAScreenReaderMeetsIt_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("look");
        for (int i = 0; i < screens().size(); ++i) {
            for (const char *look : {"light", "dark", "ar"})
                QTest::newRow(QByteArray(screens().at(i).name) + ", " + look) << i << QString::fromLatin1(look);
        }
    }
    void everyScreenAsAScreenReaderMeetsIt()
    {
        QFETCH(int, index);
        QFETCH(QString, look);
        // Only "dark" picks the dark theme, so the Arabic row is checked in light. The theme is
        // set before the app starts.
        ThemeController::set(look == QLatin1String("dark") ? ThemeMode::Dark : ThemeMode::Light);
        startSignedIn();
        // A failure inside startSignedIn only returned from that helper, so this test stops here
        // rather than opening a screen on a broken app.
        if (QTest::currentTestFailed())
            return;
        // The language is set after start-up. An empty string returns the app to its default
        // language for the light and dark rows.
        AppLang::set(look == QLatin1String("ar") ? QStringLiteral("ar") : QString());
        screens().at(index).open(m_app, m_world);
        // The same check again, because a failed QVERIFY in open only left the lambda.
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(300); // what loads after the first frame (a profile, a list) is there too
        // Walks the accessibility tree of the whole window. Every problem found goes into the
        // failure message, one per line.
        const QStringList problems = tk::testing::accessibilityProblems(m_app);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

QTEST_MAIN(SignedInScreensTest)
#include "signed_in_screens_test.moc"
