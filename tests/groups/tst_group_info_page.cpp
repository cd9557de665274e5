// The group information screen against the development server: what admins, the creator
// and plain members are offered; promoting, demoting and removing through a member's menu;
// renaming, the photo and its 5 MB boundary; adding members through the picker; the
// server's refusals shown as they come; reloading on "group_updated" for this group only;
// leaving to the home screen; failed loads; busy controls; keyboard and names.
#include "groups/group_info_page.h"

#include "app_window.h"
#include "overlay_input.h"
#include "core/api.h"
#include "core/config.h"
#include "core/facilities.h"
#include "core/socket_service.h"
#include "dev_server.h"
#include "http_stub.h"
#include "peer.h"
#include "prefs_sandbox.h"
#include "settings/contact_page.h"
#include "settings/settings_seams.h"
#include "settings/sound_settings_page.h"
#include "signin/sign_in.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/text.h"

#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/layout_check.h"
#include "toolkit/testing/overlay_driver.h"
#include "toolkit/theme.h"

#include <palvo/facilities.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

using palvo::test::DevServer;
using palvo::test::SignedIn;

namespace {

// OneFile answers every openFiles call with the single path in `path`, whatever the parent, title,
// filters or multi-select flag. init installs it so the page's photo choice gets the gallery image
// without a dialog.
class OneFile : public palvo::FileSelectionFacility {
public:
    // Set in initTestCase to the saved 900x700 PNG in the prefs sandbox. Until then it is empty,
    // and openFiles would return a list holding one empty string.
    QString path;
    QCoro::Task<QStringList> openFiles(QWidget *, QString, QList<palvo::FileFilter>, bool) override
    {
        co_return QStringList{path};
    }
};

// Wraps the given bytes in a finished task so a cropImage seam stub can hand them back as the crop
// result. It never yields nullopt, so a cancelled crop is not exercised here.
QCoro::Task<std::optional<QByteArray>> cropTo(QByteArray bytes)
{
    co_return bytes;
}

// Builds a stub reply with the given status and body and a JSON content type; handlers use it for
// the detail body and for error bodies alike.
StubResponse json(int status, const QByteArray &body)
{
    return StubResponse{status, body, {{"Content-Type", "application/json"}}};
}

// Counts recorded requests whose path starts with the prefix. "/group/g1/" matches a detail fetch
// such as "/group/g1/<phone>", while the wider "/group/" also counts any other path under /group/.
int countOf(const QList<StubRequest> &requests, const QByteArray &prefix)
{
    return int(std::count_if(requests.cbegin(), requests.cend(),
                             [&](const StubRequest &r) { return r.path.startsWith(prefix); }));
}

// Canned detail the stub serves for every group id. The viewer is admin, Ann is creator and admin,
// and Cat is a plain member with the same phone as m_cat, so rows can be found by that literal.
// The name "Stub" lets failedLoads check that the detail was kept.
const QByteArray kStubDetail = R"({"name":"Stub","photo":null,"myRole":"admin","creator":"4915160000001",
    "members":[{"phone":"4915160000001","name":"Ann","role":"admin","photo":null},
               {"phone":"4915160000003","name":"Cat","role":"member","photo":null}]})";

} // namespace

// Each slot gets a fresh window whose first navigator page is a plain "home" widget. Most slots
// create a real group on the development server over REST, sign a user in, and push a
// GroupInfoPage onto the window.
class TestGroupInfoPage : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    // Started once in initTestCase and shared by every slot; groups made by one slot stay on it,
    // so each slot makes its own group instead of reusing an id.
    std::unique_ptr<DevServer> m_server;
    // Rebuilt in init and destroyed first in cleanup, taking any opened pages with it.
    std::unique_ptr<palvo::test::AppWindow> m_window;
    // A QPointer turns null instead of dangling once cleanup deletes the window that owns the home
    // widget.
    QPointer<QWidget> m_home;
    // Lives for the whole run, but init reinstalls it before every slot because cleanup resets the
    // facilities.
    OneFile m_files;
    // Signed in once. Ann creates groups, Bob is made admin, Cat stays a member, and Dan starts
    // outside the group.
    SignedIn m_ann, m_bob, m_cat, m_dan;

    // Text of the bottom message now shown in the window root; failedLoads expects an empty string
    // when none is shown.
    QString message() const { return tk::testing::bottomMessage(m_window->root()); }

    /// A group created by Ann with Bob (made admin) and Cat.
    QString makeGroup()
    {
        // Ann is creator and adds Bob and Cat. The role call below then makes Bob admin. The
        // result is a group named "Team" with no photo, where Ann and Bob are admins and Cat is a
        // plain member.
        const auto created = m_server->post(
            QStringLiteral("/groups"),
            {{"name", "Team"}, {"creator", m_ann.phone}, {"members", QJsonArray{m_bob.phone, m_cat.phone}}},
            m_ann.token);
        const QString id = created.object().value("id").toString();
        // The role change's response is not checked here; adminRules confirms Bob's admin flag
        // through the page's rows.
        m_server->post(QStringLiteral("/group/role"),
                       {{"groupId", id}, {"me", m_ann.phone}, {"phone", m_bob.phone}, {"role", "admin"}},
                       m_ann.token);
        return id;
    }

    void signInAs(const SignedIn &who)
    {
        // The server URL is set before the session starts, so REST and the socket both go to the
        // development server. reloadsOnThisGroupsEventOnly later swaps only the REST URL, which
        // leaves the socket where this put it.
        config::setServerUrl(m_server->baseUrl());
        sign_in::startSession(who.phone, who.name, who.token);
        // Waits up to 5 s until the socket can send, so events the server pushes, like
        // group_updated, can reach the page. failedLoads and the busy slot never call this and run
        // without a session.
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->canSend(), 5000);
    }

    // Pushes a new page and waits up to 5 s for its first load to end, whether it succeeds or
    // fails. On timeout it returns nullptr so the caller's QVERIFY(page) fails instead of
    // inspecting a half-loaded page.
    GroupInfoPage *open(const SignedIn &who, const QString &groupId)
    {
        auto *page = m_window->open(new GroupInfoPage(who.phone, groupId));
        if (!QTest::qWaitFor([page] { return !page->loading(); }, 5000))
            return nullptr;
        return page;
    }

    // Member record keyed by phone; an empty object means no such row, which the removal and add
    // checks rely on.
    static QJsonObject rowOf(GroupInfoPage *page, const QString &phone)
    {
        return page->memberModel()->recordOf(phone);
    }

    // A missing widget counts as not shown. isVisibleTo judges visibility relative to the page,
    // not whether the window itself is on screen.
    static bool shown(GroupInfoPage *page, const char *name)
    {
        auto *w = page->findChild<QWidget *>(QLatin1String(name));
        return w && w->isVisibleTo(page);
    }

    /// Clicks the button where it shows, through the window.
    static void click(GroupInfoPage *page, const char *name)
    {
        // The control's name is passed as the failure text so a failed check names the control.
        auto *button = page->findChild<QAbstractButton *>(QLatin1String(name));
        QVERIFY2(button && button->isEnabled(), name);
        QVERIFY2(palvo::test::input::widgetAt(button, {}) == button, name); // nothing lies over it
        QVERIFY2(palvo::test::input::clickOn(button), name);
    }

    /// A right click on the member's row, as a user opens the member's menu.
    static bool rightClickMember(GroupInfoPage *page, const QString &phone)
    {
        // Returns false with a warning when the row's centre lies outside the viewport, where a
        // click would not reach the row; callers wrap the call in QVERIFY.
        RecordListView *list = page->memberList();
        const QPoint at = list->visualRect(page->memberModel()->indexOf(phone)).center();
        if (!list->viewport()->rect().contains(at)) {
            qWarning("the row of %s is not in view", qPrintable(phone));
            return false;
        }
        palvo::test::input::rightClickAt(list->viewport(), at);
        return true;
    }


private slots:
    // Animations are turned off so navigator pushes and pops finish at once and the top() checks
    // do not race a transition. The slot stops early with the server's error text if it is not
    // running.
    void initTestCase()
    {
        tk::Navigator::setAnimationsEnabled(false);
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        m_ann = m_server->signIn(QStringLiteral("4915160000001"), QStringLiteral("Ann"));
        m_bob = m_server->signIn(QStringLiteral("4915160000002"), QStringLiteral("Bob"));
        m_cat = m_server->signIn(QStringLiteral("4915160000003"), QStringLiteral("Cat"));
        m_dan = m_server->signIn(QStringLiteral("4915160000004"), QStringLiteral("Dan"));
        QVERIFY(m_ann.isValid() && m_bob.isValid() && m_cat.isValid() && m_dan.isValid());
        // This image is what OneFile hands the page as the chosen photo. renameAndPhoto's
        // cropImage stubs replace its bytes with their own.
        QImage image(900, 700, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        m_files.path = m_prefs.filePath(QStringLiteral("gallery.png"));
        QVERIFY(image.save(m_files.path));
    }

    // Each slot starts with fresh prefs, the file facility installed, and a phone-sized 420x900
    // window. The plain home widget is shown as the first navigator page, so leaveReturnsHome can
    // compare the top page with it.
    void init()
    {
        m_prefs.fresh();
        facilities::setForTesting(&m_files);
        m_window = std::make_unique<palvo::test::AppWindow>(QSize(420, 900));
        m_home = m_window->show(new QWidget);
        m_home->setObjectName(QStringLiteral("home"));
    }

    // The window goes first, so no page outlives the session it was opened with. Resetting the
    // seams last stops a cropImage stub from renameAndPhoto leaking into later slots.
    void cleanup()
    {
        m_window.reset();
        Session::token.reset();
        SocketService::instance()->disconnect();
        facilities::resetForTesting();
        settings_seams::seams() = settings_seams::defaults();
    }

    // Who sees which control, and on which rows a menu is offered.
    void adminRules_data()
    {
        // viewer is a key into the slot's account hash, and admin is whether the admin controls
        // show. menus lists the other rows that offer a menu: the creator can act on Bob and Cat,
        // Bob only on Cat (neither the creator nor himself), and a member on nobody.
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QStringList>("menus"); // the rows with a menu
        QTest::newRow("the creator") << "ann" << true << QStringList{"bob", "cat"};
        QTest::newRow("another admin") << "bob" << true << QStringList{"cat"};
        QTest::newRow("a plain member") << "cat" << false << QStringList{};
    }
    void adminRules()
    {
        QFETCH(QString, viewer);
        QFETCH(bool, admin);
        QFETCH(QStringList, menus);
        // Maps the data keys to accounts; Dan plays no part here.
        const QHash<QString, SignedIn> who{{"ann", m_ann}, {"bob", m_bob}, {"cat", m_cat}};
        const QString id = makeGroup();
        signInAs(who[viewer]);
        auto *page = open(who[viewer], id);
        QVERIFY(page && page->detail());
        // Each of the three admin controls must be visible for an admin and hidden for Cat.
        for (const char *control : {"changeGroupPhoto", "renameGroup", "addMembers"})
            QCOMPARE(shown(page, control), admin);
        QVERIFY(!shown(page, "removeGroupPhoto")); // no photo yet
        // The admin note shows only to non-admins.
        QCOMPARE(shown(page, "adminNote"), !admin);
        QCOMPARE(page->findChild<Text *>(QStringLiteral("memberCount"))->shownText(), QStringLiteral("3 members"));
        for (const QString &name : {QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("cat")}) {
            const QJsonObject row = rowOf(page, who[name].phone);
            // menu must match the data row. The title gains " (You)" only on the viewer's own row,
            // so Bob viewing sees "Bob (You)". Only Cat's row lacks the admin flag.
            QCOMPARE(row.value("menu").toBool(), menus.contains(name));
            QCOMPARE(row.value("title").toString(),
                     who[name].name + (name == viewer ? QStringLiteral(" (You)") : QString()));
            QCOMPARE(row.value("admin").toBool(), name != QLatin1String("cat"));
        }
        // A row without a menu opens none, by a right click or when asked directly.
        QVERIFY(rightClickMember(page, m_ann.phone));
        // A fixed short wait rather than polling, because the check is that nothing appears.
        QTest::qWait(50);
        QVERIFY(!tk::testing::topOverlay(m_window->root()));
        // Asking showMemberMenu directly for Ann's row must also open nothing. Ann's row has no
        // menu for any of the three viewers, since she is either the viewer or the creator.
        page->showMemberMenu(m_ann.phone, page->mapToGlobal(QPoint(10, 10)));
        QTest::qWait(50);
        QVERIFY(!tk::testing::topOverlay(m_window->root()));
    }

    // A 25-character name stands on one line in a wide column, with the pen after it for an
    // admin; where the column is too narrow for it, it wraps at the column, not at half of it.
    void longNameOnOneLine_data()
    {
        // width is the window width to set, and lines is the most lines the name may take.
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::newRow("admin, wide") << "ann" << 1280 << 1;
        QTest::newRow("member, wide") << "cat" << 1280 << 1;
        QTest::newRow("admin, narrow: wraps at the column") << "ann" << 400 << 2;
    }
    void longNameOnOneLine()
    {
        QFETCH(QString, viewer);
        QFETCH(int, width);
        QFETCH(int, lines);
        // Only "ann" and "cat" occur in the data rows.
        const SignedIn &who = viewer == QLatin1String("ann") ? m_ann : m_cat;
        const QString name = QStringLiteral("Weekend football crew, 25");
        QCOMPARE(name.size(), 25);
        // Made directly rather than through makeGroup, so the name is the 25-character one. Ann
        // views as admin with the pen, and Cat as a member without it.
        const QString id = m_server
                               ->post(QStringLiteral("/groups"),
                                      {{"name", name}, {"creator", m_ann.phone}, {"members", QJsonArray{m_bob.phone, m_cat.phone}}},
                                      m_ann.token)
                               .object()
                               .value("id")
                               .toString();
        QVERIFY(!id.isEmpty());
        // Resized before the page opens so its first layout already uses the width; the call must
        // report success.
        QVERIFY(m_window->resize({width, 900}));
        signInAs(who);
        auto *page = open(who, id);
        QVERIFY(page && page->detail());
        auto *text = page->findChild<Text *>(QStringLiteral("groupName"));
        QCOMPARE(text->shownText(), name);
        // Lets pending layout run before the height is read.
        QApplication::processEvents();
        const int oneLine = text->fontMetrics().lineSpacing();
        QVERIFY2(text->height() < (lines + 1) * oneLine, qPrintable(QStringLiteral("%1 px high").arg(text->height())));
    }

    void promoteDemoteAndRemove()
    {
        // Ann, as creator, acts on Cat through the real menu three times, opening it with a fresh
        // right click before each step.
        const QString id = makeGroup();
        signInAs(m_ann);
        auto *page = open(m_ann, id);
        QVERIFY(page);
        QVERIFY(rightClickMember(page, m_cat.phone));
        QVERIFY(tk::testing::waitForOverlay(2000, m_window->root()));
        // For a plain member the menu offers promoting first, then removing.
        QCOMPARE(tk::testing::overlayActions(m_window->root()), (QStringList{"Make admin", "Remove from group"}));
        // answer picks the overlay action by its id. The message and the row's admin flag are
        // polled because they change only after the request returns.
        QVERIFY(palvo::test::input::answer(QStringLiteral("member:promote"), m_window->root()));
        QTRY_COMPARE(message(), QStringLiteral("Made admin"));
        QTRY_VERIFY(rowOf(page, m_cat.phone).value("admin").toBool());

        QVERIFY(rightClickMember(page, m_cat.phone));
        QVERIFY(tk::testing::waitForOverlay(2000, m_window->root()));
        // Now that Cat is admin, the first action turns into removing admin.
        QCOMPARE(tk::testing::overlayActions(m_window->root()).first(), QStringLiteral("Remove admin"));
        QVERIFY(palvo::test::input::answer(QStringLiteral("member:demote"), m_window->root()));
        QTRY_COMPARE(message(), QStringLiteral("Admin removed"));
        QTRY_VERIFY(!rowOf(page, m_cat.phone).value("admin").toBool());

        QVERIFY(rightClickMember(page, m_cat.phone));
        QVERIFY(tk::testing::waitForOverlay(2000, m_window->root()));
        // Removing asks first: the overlay titled "Remove member?" must be confirmed with its
        // "Remove" button before anything is sent.
        QVERIFY(palvo::test::input::answer(QStringLiteral("member:remove"), m_window->root()));
        QTRY_COMPARE(tk::testing::overlayTitle(m_window->root()), QStringLiteral("Remove member?"));
        QVERIFY(palvo::test::input::answer(QStringLiteral("Remove"), m_window->root()));
        QTRY_COMPARE(message(), QStringLiteral("Member removed"));
        QTRY_VERIFY(rowOf(page, m_cat.phone).isEmpty());
        // Ann and Bob remain.
        QCOMPARE(page->memberModel()->count(), 2);
    }

    // What the screen hides, the server refuses; its text is what the user reads.
    void refusalsShowTheServersText_data()
    {
        // action holds a MemberAction as an int so it fits a test column, and text is the refusal
        // message the page must show unchanged. Each row is something the page offers no menu for,
        // so the slot calls the page's methods directly instead of going through a row.
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("an admin demotes the creator") << "bob" << "ann" << int(group_info::MemberAction::Demote)
                                                      << "Could not do this";
        QTest::newRow("an admin removes themselves") << "bob" << "bob" << int(group_info::MemberAction::Remove)
                                                     << "Could not do this";
        QTest::newRow("a member promotes") << "cat" << "cat" << int(group_info::MemberAction::Promote)
                                           << "Only admins can change the group name and photo or add members.";
    }
    void refusalsShowTheServersText()
    {
        QFETCH(QString, viewer);
        QFETCH(QString, target);
        QFETCH(int, action);
        QFETCH(QString, text);
        const QHash<QString, SignedIn> who{{"ann", m_ann}, {"bob", m_bob}, {"cat", m_cat}};
        const QString id = makeGroup();
        signInAs(who[viewer]);
        auto *page = open(who[viewer], id);
        QVERIFY(page);
        // Taken before the action, so the slot can check that a refused change leaves the loaded
        // members as they were.
        const auto before = page->detail()->members.size();
        const auto a = group_info::MemberAction(action);
        // Removal goes through the confirmation overlay and must be confirmed with "Remove"; a
        // role change is sent at once.
        if (a == group_info::MemberAction::Remove) {
            page->removeMember(who[target].phone, who[target].name);
            QVERIFY(tk::testing::waitForOverlay(2000, m_window->root()));
            QVERIFY(palvo::test::input::answer(QStringLiteral("Remove"), m_window->root()));
        } else {
            page->setRole(who[target].phone, a);
        }
        QTRY_COMPARE(message(), text);
        // After the refusal the page must no longer be busy.
        QVERIFY(!page->busy());
        QCOMPARE(page->detail()->members.size(), before);
    }

    // Bob acts as an admin who is not the creator.
    void renameAndPhoto()
    {
        const QString id = makeGroup();
        signInAs(m_bob);
        auto *page = open(m_bob, id);
        QVERIFY(page);

        // A blank name is refused before any request.
        click(page, "renameGroup");
        QVERIFY(tk::testing::waitForOverlay(2000, m_window->root()));
        // The name field lives in the top overlay and starts out holding the current name.
        auto *field = tk::testing::topOverlay(m_window->root())->findChild<QLineEdit *>(QStringLiteral("groupNameField"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Team"));
        // Focus is polled because it may arrive after the overlay is shown.
        QTRY_VERIFY(field->hasFocus());
        // Three spaces, which the page refuses with "Name cannot be empty"; the server still
        // reporting "Team" shows the name was not changed.
        QVERIFY(palvo::test::input::retype(field, QStringLiteral("   ")));
        QCOMPARE(field->text(), QStringLiteral("   "));
        QVERIFY(palvo::test::input::answer(QStringLiteral("renameSave"), m_window->root()));
        QTRY_COMPARE(message(), QStringLiteral("Name cannot be empty"));
        QCOMPARE(m_server->get(QStringLiteral("/group/%1/%2").arg(id, m_bob.phone), m_bob.token).object().value("name"),
                 QJsonValue("Team"));

        click(page, "renameGroup");
        QVERIFY(tk::testing::waitForOverlay(2000, m_window->root()));
        field = tk::testing::topOverlay(m_window->root())->findChild<QLineEdit *>(QStringLiteral("groupNameField"));
        QTRY_VERIFY(field->hasFocus());
        // Saved trimmed: "  Crew  " becomes "Crew" both in the detail and in the groupName text's
        // data.
        QVERIFY(palvo::test::input::retype(field, QStringLiteral("  Crew  ")));
        // Enter saves as the button does.
        palvo::test::input::key(m_window->root(), Qt::Key_Return);
        QTRY_COMPARE(message(), QStringLiteral("Name changed"));
        QTRY_COMPARE(page->detail()->name, QStringLiteral("Crew"));
        QCOMPARE(page->findChild<Text *>(QStringLiteral("groupName"))->data(), QStringLiteral("Crew"));

        // The photo: one byte over 5 MB is refused, exactly 5 MB is uploaded.
        settings_seams::seams().cropImage = [](QWidget *, QByteArray, QString) {
            return cropTo(QByteArray(group_info::kMaxPhotoBytes + 1, 'x'));
        };
        click(page, "changeGroupPhoto");
        QTRY_COMPARE(message(), QStringLiteral("Image is too large (must be under 5 MB)"));
        QVERIFY(!page->detail()->photo);
        // With exactly kMaxPhotoBytes the upload goes ahead: the page turns busy, and up to 15 s
        // is allowed for the upload and its message.
        settings_seams::seams().cropImage = [](QWidget *, QByteArray, QString) {
            return cropTo(QByteArray(group_info::kMaxPhotoBytes, 'x'));
        };
        click(page, "changeGroupPhoto");
        QTRY_VERIFY_WITH_TIMEOUT(page->busy(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(message(), QStringLiteral("Group photo changed"), 15000);
        QTRY_VERIFY(page->detail()->photo);
        // The detail's photo holds the stored name. Fetching it back under /uploads/ must give
        // exactly kMaxPhotoBytes, so the upload arrived whole.
        const QString stored = *page->detail()->photo;
        QCOMPARE(m_server->get(QStringLiteral("/uploads/") + stored).body.size(), group_info::kMaxPhotoBytes);
        // The remove control appears only once the group has a photo.
        QTRY_VERIFY(shown(page, "removeGroupPhoto"));

        // Removing clears the photo in the page's detail, hides the remove control, and leaves a
        // null photo on the server.
        click(page, "removeGroupPhoto");
        QTRY_VERIFY(!page->detail()->photo);
        QVERIFY(!shown(page, "removeGroupPhoto"));
        QCOMPARE(m_server->get(QStringLiteral("/group/%1/%2").arg(id, m_bob.phone), m_bob.token).object().value("photo"),
                 QJsonValue(QJsonValue::Null));
    }

    void addMembersThroughThePicker()
    {
        // Bob and Dan connect as socket peers and each send Ann a message, so Ann has a chat with
        // both.
        const QString id = makeGroup();
        // Ann has chatted with Bob (a member) and Dan (not one): the picker offers Dan only.
        palvo::test::Peer bob(m_server->baseUrl(), m_bob);
        palvo::test::Peer dan(m_server->baseUrl(), m_dan);
        QVERIFY(bob.waitConnected() && dan.waitConnected());
        bob.send(m_ann.phone, QStringLiteral("hi"));
        dan.send(m_ann.phone, QStringLiteral("hello"));
        // Waits until Ann's chat list on the server holds at least two chats before the page
        // opens.
        QTRY_VERIFY(m_server->get(QStringLiteral("/chats/") + m_ann.phone, m_ann.token).json().array().size() >= 2);
        signInAs(m_ann);
        auto *page = open(m_ann, id);
        QVERIFY(page);

        click(page, "addMembers");
        QVERIFY(tk::testing::waitForOverlay(5000, m_window->root()));
        auto *list = tk::testing::topOverlay(m_window->root())->findChild<RecordListView *>(QStringLiteral("pickerList"));
        QVERIFY(list);
        // Bob is already a member, so only Dan is offered.
        QCOMPARE(list->shownKeys(), QStringList{m_dan.phone});
        // With nothing chosen or typed, Done must be refused with a message.
        QVERIFY(palvo::test::input::answer(QStringLiteral("Done (0)"), m_window->root()));
        QTRY_COMPARE(message(), QStringLiteral("Choose or type at least one number"));

        click(page, "addMembers");
        QVERIFY(tk::testing::waitForOverlay(5000, m_window->root()));
        // This time Dan's number is typed into the field. The button still reads "Done (0)", and
        // the typed number alone is enough to add him.
        auto *typed = tk::testing::topOverlay(m_window->root())->findChild<QLineEdit *>(QStringLiteral("pickerTyped"));
        QVERIFY(palvo::test::input::clickOn(typed));
        QTRY_VERIFY(typed->hasFocus());
        palvo::test::input::type(m_window->root(), m_dan.phone);
        QVERIFY(palvo::test::input::answer(QStringLiteral("Done (0)"), m_window->root()));
        QTRY_COMPARE(message(), QStringLiteral("Members added"));
        // Dan's row must appear on the page once the add succeeds.
        QTRY_VERIFY(!rowOf(page, m_dan.phone).isEmpty());
    }

    // Only this group's event reloads: REST goes to a stub that counts, the socket is the
    // development server's.
    void reloadsOnThisGroupsEventOnly()
    {
        // signInAs points everything at the development server and opens the socket. Only the REST
        // URL is then moved to the stub, which answers every request with kStubDetail.
        signInAs(m_ann);
        HttpStub stub;
        stub.setHandler([](const StubRequest &) { return json(200, kStubDetail); });
        config::setServerUrl(stub.url());
        auto *page = open(m_ann, QStringLiteral("g1"));
        QVERIFY(page && page->detail());
        // The first load made exactly one detail fetch.
        QCOMPARE(countOf(stub.requests(), "/group/g1/"), 1);
        // Each emit must report 1. The first names another group, and the second names g1 under
        // "groupId" rather than "id"; after 300 ms neither may have caused a fetch. Only the
        // third, with "id" set to g1, adds exactly one fetch.
        QCOMPARE(m_server->emitTo(m_ann.phone, QStringLiteral("group_updated"), QJsonObject{{"id", "g2"}}), 1);
        QCOMPARE(m_server->emitTo(m_ann.phone, QStringLiteral("group_updated"), QJsonObject{{"groupId", "g1"}}), 1);
        QTest::qWait(300);
        QCOMPARE(countOf(stub.requests(), "/group/g1/"), 1);
        QCOMPARE(m_server->emitTo(m_ann.phone, QStringLiteral("group_updated"), QJsonObject{{"id", "g1"}}), 1);
        QTRY_COMPARE(countOf(stub.requests(), "/group/g1/"), 2);
    }

    // No signInAs: the page loads over REST alone from an address where no server is expected to
    // answer, and ends with the failure text and the connection message.
    void failedLoads()
    {
        // No server: the failure text and the connection message.
        config::setServerUrl(QStringLiteral("http://127.0.0.1:9"));
        auto *page = open(m_ann, QStringLiteral("g1"));
        QVERIFY(page);
        QVERIFY(shown(page, "groupInfoFailed"));
        QTRY_COMPARE(message(), QStringLiteral("Could not connect to the server"));

        // A refusal first: the failure text without a message; later failures keep the detail.
        HttpStub stub;
        // status is captured by reference, so the same stub answers 403, then 200, then 500 as the
        // slot changes it; non-200 replies carry a JSON error body.
        int status = 403;
        stub.setHandler([&status](const StubRequest &) {
            return json(status, status == 200 ? kStubDetail : QByteArray(R"({"error":"Could not do this"})"));
        });
        config::setServerUrl(stub.url());
        // Clears the connection message left from the first page, so the final empty-message check
        // covers only the stub's replies.
        tk::hideBottomMessage(m_window->root());
        auto *refused = open(m_ann, QStringLiteral("g1"));
        // After the 403 the page has no detail.
        QVERIFY(refused && !refused->detail());
        QVERIFY(shown(refused, "groupInfoFailed"));
        // A reload that gets 200 fills the detail and hides the failure text.
        status = 200;
        refused->load();
        QTRY_VERIFY(refused->detail());
        QVERIFY(!shown(refused, "groupInfoFailed"));
        status = 500;
        refused->load();
        // Three requests: the 403, the 200 and the 500. After a short wait the page must still
        // hold the "Stub" detail with no bottom message shown.
        QTRY_COMPARE(countOf(stub.requests(), "/group/"), 3);
        QTest::qWait(100);
        QVERIFY(refused->detail());
        QCOMPARE(refused->detail()->name, QStringLiteral("Stub"));
        QCOMPARE(message(), QString());
    }

    // While a change runs, the photo, name, add and leave controls wait; the member menus do not.
    void busyDisablesTheChangesButNotTheMenus()
    {
        // The stub holds every POST unanswered and answers everything else with kStubDetail, so a
        // promote keeps the page busy until respondHeld.
        HttpStub stub;
        stub.setHandler([](const StubRequest &r) -> std::optional<StubResponse> {
            if (r.method == "POST")
                return std::nullopt; // held
            return json(200, kStubDetail);
        });
        config::setServerUrl(stub.url());
        auto *page = open(m_ann, QStringLiteral("g1"));
        QVERIFY(page && page->detail());
        // Cat's number as a literal, since kStubDetail lists it. No session is started; the page
        // is opened with Ann's phone only.
        QVERIFY(rightClickMember(page, QStringLiteral("4915160000003")));
        QVERIFY(palvo::test::input::answer(QStringLiteral("member:promote"), m_window->root()));
        QTRY_VERIFY(page->busy());
        // The four change controls must be disabled and the busy bar visible. The member list
        // stays enabled, and a menu still opens on it and is dismissed by tapping outside.
        for (const char *name : {"changeGroupPhoto", "renameGroup", "addMembers", "leaveGroup"})
            QVERIFY2(!page->findChild<QWidget *>(QLatin1String(name))->isEnabled(), name);
        QVERIFY(page->findChild<QProgressBar *>(QStringLiteral("groupInfoBusy"))->isVisible());
        QVERIFY(page->memberList()->isEnabled());
        QVERIFY(rightClickMember(page, QStringLiteral("4915160000003")));
        QVERIFY(tk::testing::waitForOverlay(2000, m_window->root()));
        QVERIFY(palvo::test::input::tapOutside(m_window->root()));
        // Exactly one request is held, the promote; answering it with 200 ends busy and re-enables
        // leaving.
        QTRY_COMPARE(stub.heldCount(), 1);
        stub.respondHeld(json(200, "{}"));
        QTRY_VERIFY(!page->busy());
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("leaveGroup"))->isEnabled());
    }

    void leaveReturnsHome()
    {
        const QString id = makeGroup();
        signInAs(m_cat);
        auto *chat = m_window->open(new QWidget);
        chat->setObjectName(QStringLiteral("groupChat"));
        auto *page = open(m_cat, id);
        QVERIFY(page);
        click(page, "leaveGroup");
        QVERIFY(tk::testing::waitForOverlay(2000, m_window->root()));
        QCOMPARE(tk::testing::overlayTitle(m_window->root()), QStringLiteral("Leave group?"));
        QVERIFY(palvo::test::input::answer(QStringLiteral("Leave"), m_window->root()));
        QTRY_COMPARE(m_window->nav()->depth(), 1);
        QCOMPARE(m_window->nav()->top(), m_home.data());
        // Cat may no longer read the group: the server answers 403.
        QCOMPARE(m_server->get(QStringLiteral("/group/%1/%2").arg(id, m_cat.phone), m_cat.token).status, 403);
    }

    // The photo's camera button shows that it has the keyboard, in either theme: its ring
    // stands out from the page around it and from the button without the keyboard.
    void cameraShowsTheKeyboard_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void cameraShowsTheKeyboard()
    {
        QFETCH(bool, dark);
        // The theme is set before the page opens.
        m_window->setDark(dark);
        const QString id = makeGroup();
        signInAs(m_ann);
        auto *page = open(m_ann, id);
        QVERIFY(page);
        auto *camera = page->findChild<QToolButton *>(QStringLiteral("changeGroupPhoto"));
        QVERIFY(camera && camera->isVisible());
        // Grabbed before the camera has focus. Tab is then pressed up to 10 times until it does.
        const QImage plain = camera->grab().toImage();
        for (int i = 0; i < 10 && !camera->hasFocus(); ++i)
            palvo::test::input::key(m_window->root(), Qt::Key_Tab);
        QVERIFY(camera->hasFocus());
        const QImage focused = camera->grab().toImage();
        // Sum of the absolute RGB channel differences, from 0 to 765; white against grey 128 gives
        // 127 * 3 = 381.
        const auto distance = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
        };
        // One pixel in from the left edge, at half height. Focused, this pixel must differ by more
        // than 150 both from the theme background and from the same pixel without focus.
        const QPoint edge(1, focused.height() / 2);
        const QColor background = tk::currentTheme().background;
        QVERIFY2(distance(focused.pixelColor(edge), background) > 150, "the ring melts into the page");
        QVERIFY2(distance(focused.pixelColor(edge), plain.pixelColor(edge)) > 150,
                 "the ring looks like the button without the keyboard");
    }

    // Bob acts as an admin who is not the creator.
    void keyboardAndNames()
    {
        const QString id = makeGroup();
        signInAs(m_bob);
        auto *page = open(m_bob, id);
        QVERIFY(page);
        const QStringList problems = tk::testing::accessibilityProblems(page);
        // A failure prints each problem found on its own line.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // The longest name wraps in a narrow window, beside the edit button.
        m_server->post(QStringLiteral("/group/update"),
                       {{"groupId", id}, {"me", m_bob.phone}, {"name", "Weekend trekking club · Western Ghats"}},
                       m_bob.token);
        QTRY_COMPARE(page->detail()->name, QStringLiteral("Weekend trekking club · Western Ghats"));
        QVERIFY(m_window->resize({360, 900}));
        const QStringList cut = tk::testing::textsCutShort(page);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        // The spoken row text is name, phone with a leading plus, and role: "Ann, +4915160000001,
        // Admin".
        const QString spoken = page->memberModel()->data(page->memberModel()->indexOf(m_ann.phone),
                                                        Qt::AccessibleTextRole).toString();
        QCOMPARE(spoken, QStringLiteral("Ann, +%1, Admin").arg(m_ann.phone));

        // Tab reaches the list; the keys move in it; Enter opens the member, the menu key
        // opens the member's menu; my own row opens nothing.
        RecordListView *list = page->memberList();
        QWidget *add = page->findChild<QWidget *>(QStringLiteral("addMembers"));
        // Tab up to 20 times to reach addMembers; one more Tab must land in the list.
        for (int i = 0; i < 20 && !add->hasFocus(); ++i)
            palvo::test::input::key(m_window->root(), Qt::Key_Tab);
        QVERIFY(add->hasFocus());
        palvo::test::input::key(m_window->root(), Qt::Key_Tab);
        QTRY_VERIFY(list->hasFocus());
        const auto currentPhone = [list] { return list->currentIndex().data(RecordModel::KeyRole).toString(); };
        // Down up to 3 times to reach Bob's row, which is the viewer's own. Enter there must leave
        // the page on top.
        for (int i = 0; i < 3 && currentPhone() != m_bob.phone; ++i)
            palvo::test::input::key(m_window->root(), Qt::Key_Down);
        QCOMPARE(currentPhone(), m_bob.phone);
        palvo::test::input::key(m_window->root(), Qt::Key_Return);
        QTest::qWait(100);
        QCOMPARE(m_window->nav()->top(), page);
        // The row below Bob must be Cat's.
        palvo::test::input::key(m_window->root(), Qt::Key_Down);
        QCOMPARE(list->currentIndex().data(RecordModel::KeyRole).toString(), m_cat.phone);
        // A keyboard context-menu event, as the menu key sends, opens Cat's menu with the same
        // actions a right click gives.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint(), Qt::NoModifier);
        QApplication::sendEvent(list, &menuKey);
        QVERIFY(tk::testing::waitForOverlay(2000, m_window->root()));
        QCOMPARE(tk::testing::overlayActions(m_window->root()), (QStringList{"Make admin", "Remove from group"}));
        palvo::test::input::key(m_window->root(), Qt::Key_Escape);
        QTRY_VERIFY(!tk::testing::topOverlay(m_window->root()));
        // The ⋮ a row paints is a button of its own to a screen reader, named for the
        // member, and pressing it opens the same menu; my own row has none.
        QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
        // Bob's own row has no accessible child; Cat's row has exactly one, the menu button.
        QCOMPARE(rows->child(page->memberModel()->rowOf(m_bob.phone))->childCount(), 0);
        QAccessibleInterface *catRow = rows->child(page->memberModel()->rowOf(m_cat.phone));
        QCOMPARE(catRow->childCount(), 1);
        QAccessibleInterface *menuButton = catRow->child(0);
        QCOMPARE(menuButton->role(), QAccessible::Button);
        QCOMPARE(menuButton->text(QAccessible::Name), QStringLiteral("Options for ") + m_cat.name);
        QCOMPARE(menuButton->parent(), catRow);
        QVERIFY(menuButton->actionInterface());
        menuButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(tk::testing::waitForOverlay(2000, m_window->root()));
        QCOMPARE(tk::testing::overlayActions(m_window->root()), (QStringList{"Make admin", "Remove from group"}));
        palvo::test::input::key(m_window->root(), Qt::Key_Escape);
        QTRY_VERIFY(!tk::testing::topOverlay(m_window->root()));
        QTRY_VERIFY(list->hasFocus()); // the closed menu gave the keyboard back to the list
        // Enter on Cat's row opens her contact page; popping it returns to the group page.
        palvo::test::input::key(m_window->root(), Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<ContactPage *>(m_window->nav()->top()));
        QCOMPARE(static_cast<ContactPage *>(m_window->nav()->top())->phone(), m_cat.phone);
        m_window->nav()->pop();
        QTRY_COMPARE(m_window->nav()->top(), page);

        // The sounds row opens the group's sound settings.
        click(page, "groupSounds");
        QTRY_VERIFY(qobject_cast<SoundSettingsPage *>(m_window->nav()->top()));
        QCOMPARE(static_cast<SoundSettingsPage *>(m_window->nav()->top())->chatKey(),
                 std::optional<QString>(QStringLiteral("g:") + id));
    }
};

// Builds the application and runs the private slots in order. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestGroupInfoPage)
#include "tst_group_info_page.moc"
