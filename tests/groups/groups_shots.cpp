// Not a test: writes the group chat screen (a conversation of four people) and the group
// information screen (admin and member views, a 256-member group) in light, dark, Arabic,
// narrow and wide as PNG files to look at.
#include "groups/group_chat_page.h"
#include "groups/group_info_page.h"

#include "app_window.h"
#include "chat/chat_routes.h"
#include "chat/chat_tools.h"
#include "chat/composer.h"
#include "calls/group_call_service.h"
#include "core/config.h"
#include "core/socket_service.h"
#include "dev_server.h"
#include "signin/sign_in.h"
#include "groups_fake.h"
#include "http_stub.h"
#include "shots.h"

#include "toolkit/navigator.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The signed-in user's phone. fakeGroupDetail places it at member index 1, and the conversation
// marks the user's own lines with it.
const QString kMe = QStringLiteral("919876500001");

// The step shoot takes on the information page after it has loaded and before the picture is
// taken.
enum class Extra { None, Scrolled, Menu, Rename };

// Serves a stubbed group detail and opens the information page of g1 for kMe in a new window of
// the given size, theme and language. It then takes the extra step and writes the picture under
// name. Each call builds its own stub and window.
void shoot(const QString &name, const QString &role, int members, QSize size, bool dark, const QString &lang,
           Extra extra = Extra::None)
{
    HttpStub stub;
    // Every request gets the same detail body whatever its path, rebuilt each time from members
    // and role.
    stub.setHandler([&](const StubRequest &) {
        return StubResponse{200, fakeGroupDetail(members, role, kMe), {{"Content-Type", "application/json"}}};
    });
    // Set before the page opens, so its requests reach this stub and not a server left over from
    // an earlier shot.
    config::setServerUrl(stub.url());
    // Theme and language are set before anything is shown. A blank widget becomes the bottom page,
    // and the page under test is opened on top of it.
    palvo::test::AppWindow window(size);
    window.setDark(dark);
    window.setLanguage(lang);
    window.show(new QWidget);
    auto *page = window.open(new GroupInfoPage(kMe, QStringLiteral("g1")));
    // A load slower than 5 s only logs a warning; the picture is still taken with whatever the
    // page has by then.
    if (!QTest::qWaitFor([page] { return !page->loading(); }, 5000))
        qWarning("the detail did not load");
    QTest::qWait(100);
    if (extra == Extra::Scrolled) {
        auto *scroll = page->findChild<QScrollArea *>();
        // Half the scroll range lands mid-list; e.g. a maximum of 9000 gives 4500.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    } else if (extra == Extra::Menu) {
        auto *list = page->memberList();
        // The menu opens at the top right corner of row 3, mapped from the viewport to screen
        // coordinates. Entries 0 to 2 of the fake detail are admins.
        const QRect row = list->visualRect(page->memberModel()->index(3));
        page->showMemberMenu(page->memberModel()->keyOf(3), list->viewport()->mapToGlobal(row.topRight()));
    } else if (extra == Extra::Rename) {
        // Looks up the button by its object name, so the lookup must match the page's name for it.
        page->findChild<QAbstractButton *>(QStringLiteral("renameGroup"))->click();
    }
    QTest::qWait(150);
    qInfo().noquote() << window.grab(name);
}

/// A morning's conversation of four people, with a reply, a deleted message and a server line.
QByteArray conversation()
{
    // A fixed start, so the stamps in the pictures do not depend on when the shots run.
    const qint64 t = QDateTime(QDate(2024, 5, 4), QTime(9, 12)).toMSecsSinceEpoch();
    const QString asha = QStringLiteral("919876500002"), ravi = QStringLiteral("919876500003"),
                  meera = QStringLiteral("919876500004");
    QJsonArray list;
    // Running count that gives each message its id, from "1" upward, and its time offset.
    int n = 0;
    // extra is merged over the defaults, so a key given there, such as deleted, replaces the one
    // already set.
    auto add = [&](const QString &from, const QString &name, const QString &text, QJsonObject extra = {}) {
        ++n;
        // Message n is stamped t + n × 97 s; the third, for example, is at 9:16:51. All are marked
        // read.
        QJsonObject m{{"id", QString::number(n)}, {"groupId", "g1"}, {"from", from}, {"text", text},
                      {"time", double(t + n * 97000)}, {"status", "read"}};
        // An empty name leaves senderName out, as for the first line and the user's own messages.
        if (!name.isEmpty())
            m.insert("senderName", name);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            m.insert(it.key(), it.value());
        list.append(m);
    };
    add(asha, {}, QStringLiteral("[sys]Asha created the group"));
    add(asha, QStringLiteral("Asha Nair"), QStringLiteral("Morning all! Trek on Saturday still on?"));
    add(ravi, QStringLiteral("Ravi Kumar"), QStringLiteral("Yes 🙌 I booked the jeep for 6 am"));
    add(kMe, {}, QStringLiteral("Great. I'll bring the first-aid kit and some snacks"));
    // replyTo "3" points at Ravi's jeep message, the third one added, and replyText repeats its
    // text.
    add(meera, QStringLiteral("Meera Iyer"), QStringLiteral("Can we leave at 6:30? My train gets in at 6"),
        QJsonObject{{"replyTo", "3"}, {"replyText", "Yes 🙌 I booked the jeep for 6 am"}});
    add(ravi, QStringLiteral("Ravi Kumar"), QString(), QJsonObject{{"deleted", 1}});
    add(asha, QStringLiteral("Asha Nair"), QStringLiteral("6:30 works. Meeting point is the bus stand, gate 2"));
    add(kMe, {}, QStringLiteral("👍 See you there"));
    add(meera, QStringLiteral("Meera Iyer"),
        QStringLiteral("Weather says light rain in the afternoon, so pack a rain jacket. The view from the top is "
                       "worth it either way!"));
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

enum class ChatExtra { None, Search, Select };

// Serves the fixed conversation from a stub, opens the chat of g1 titled Trek for kMe, takes the
// extra step and writes the picture.
void shootChat(const QString &name, QSize size, bool dark, const QString &lang, ChatExtra extra = ChatExtra::None)
{
    HttpStub stub;
    const QByteArray history = conversation();
    // Routes by path prefix: the history for /group_messages/, a small detail for /group/, an
    // empty list for /blocks, and {} for anything else. Every answer has status 200.
    stub.setHandler([&](const StubRequest &r) {
        QByteArray body = "{}";
        if (r.path.startsWith("/group_messages/"))
            body = history;
        else if (r.path.startsWith("/group/"))
            body = R"({"name":"Weekend trek","photo":null})";
        else if (r.path.startsWith("/blocks"))
            body = "[]";
        return StubResponse{200, body, {{"Content-Type", "application/json"}}};
    });
    config::setServerUrl(stub.url());
    palvo::test::AppWindow window(size);
    window.setDark(dark);
    window.setLanguage(lang);
    window.show(new QWidget);
    auto *page = window.open(new GroupChatPage(kMe, QStringLiteral("g1"), QStringLiteral("Trek")));
    if (!QTest::qWaitFor([page] { return page->historyLoaded(); }, 5000))
        qWarning("the history did not load");
    if (extra == ChatExtra::Search) {
        // "6:30" appears in two messages, Meera's fifth and Asha's seventh.
        page->tools()->startSearch();
        page->tools()->searchField()->setText(QStringLiteral("6:30"));
    } else if (extra == ChatExtra::Select) {
        // Ids 4 and 8 are the user's own two lines.
        page->tools()->startSelect();
        page->tools()->toggleSelect(QStringLiteral("4"));
        page->tools()->toggleSelect(QStringLiteral("8"));
    }
    QTest::qWait(200);
    qInfo().noquote() << window.grab(name);
}

/// The group chat with a call running in the group (the banner), against the development
/// server, which is the only place the call service hears a group's call state from.
void shootBanner(const QString &name, bool dark, const QString &lang, int count, bool video)
{
    // When the development server is not running, each banner shot returns without a warning or a
    // picture.
    palvo::test::DevServer server;
    if (!server.isRunning())
        return;
    // Two accounts and a group of Ann and Bob, created by Ann; the page later opens the id the
    // server returned.
    const auto ann = server.signIn(QStringLiteral("919876500011"), QStringLiteral("Ann"));
    const auto bob = server.signIn(QStringLiteral("919876500012"), QStringLiteral("Bob"));
    const auto created = server.post(QStringLiteral("/groups"),
                                     {{"name", "Weekend trek"}, {"creator", ann.phone}, {"members", QJsonArray{bob.phone}}},
                                     ann.token);
    const QString id = created.object().value("id").toString();
    config::setServerUrl(server.baseUrl());
    // Installed before startSession so that the group call service attaches to the socket the
    // session opens. Through that socket the banner hears gcall_state.
    SocketService::instance()->onConnected = [](sio::Client *socket) { GroupCallService::instance()->attach(socket); };
    sign_in::startSession(ann.phone, ann.name, ann.token);
    // Waits up to 5 s for a socket that can send; a timeout only warns, and the shot goes on.
    if (!QTest::qWaitFor([] { return SocketService::instance()->canSend(); }, 5000))
        qWarning() << "banner shot: the socket did not connect";
    palvo::test::AppWindow window({420, 500});
    window.setDark(dark);
    window.setLanguage(lang);
    window.show(new QWidget);
    auto *page = window.open(new GroupChatPage(ann.phone, id, QStringLiteral("Weekend trek")));
    if (!QTest::qWaitFor([page] { return page->historyLoaded(); }, 5000))
        qWarning() << "banner shot: the history did not load";
    // In the chat page tests, a count of 4 gives the full banner and a count of 1 the singular
    // wording.
    server.emitTo(ann.phone, QStringLiteral("gcall_state"),
                  QJsonObject{{"groupId", id}, {"active", true}, {"video", video}, {"count", count}});
    // Waits up to 3 s for the banner; a missing banner is warned about, and the picture is still
    // taken.
    if (!QTest::qWaitFor([page] { return page->callBanner()->isVisible(); }, 3000))
        qWarning() << "banner shot: the banner did not show";
    QTest::qWait(150);
    qInfo().noquote() << window.grab(name);
    // Closes the socket, so the next banner shot starts its session against its own server.
    SocketService::instance()->disconnect();
}

} // namespace

int main(int argc, char **argv)
{
    palvo::shots::ShotsApp shots(argc, argv, QStringLiteral("/tmp/shots/groups"));
    // Chat pages get the composer as their input, the same wiring the chat page tests install.
    chat_routes::routes().makeInput = composer::make;
    // Counts 3 and 4 cover the joinable and the full banner; count 1 covers the one-person
    // wording, also right to left and dark.
    shootBanner(QStringLiteral("chat_banner_join"), false, {}, 3, false);
    shootBanner(QStringLiteral("chat_banner_full_dark"), true, {}, 4, true);
    shootBanner(QStringLiteral("chat_banner_arabic"), false, QStringLiteral("ar"), 2, true);
    shootBanner(QStringLiteral("chat_banner_one"), false, {}, 1, true);
    shootBanner(QStringLiteral("chat_banner_one_arabic_dark"), true, QStringLiteral("ar"), 1, false);
    shootChat(QStringLiteral("chat_light_narrow"), {400, 860}, false, {});
    shootChat(QStringLiteral("chat_dark"), {420, 860}, true, {});
    shootChat(QStringLiteral("chat_arabic"), {420, 860}, false, QStringLiteral("ar"));
    shootChat(QStringLiteral("chat_wide"), {1280, 800}, false, {});
    shootChat(QStringLiteral("chat_select_dark"), {420, 860}, true, {}, ChatExtra::Select);
    shootChat(QStringLiteral("chat_search"), {420, 860}, false, {}, ChatExtra::Search);
    // Six members with the user as admin or as member, in each theme and language.
    shoot(QStringLiteral("info_admin_light_narrow"), QStringLiteral("admin"), 6, {400, 900}, false, {});
    shoot(QStringLiteral("info_member_light_narrow"), QStringLiteral("member"), 6, {400, 900}, false, {});
    shoot(QStringLiteral("info_admin_dark"), QStringLiteral("admin"), 6, {420, 900}, true, {});
    shoot(QStringLiteral("info_member_dark"), QStringLiteral("member"), 6, {420, 900}, true, {});
    shoot(QStringLiteral("info_admin_arabic"), QStringLiteral("admin"), 6, {420, 900}, false, QStringLiteral("ar"));
    shoot(QStringLiteral("info_member_arabic_dark"), QStringLiteral("member"), 6, {420, 900}, true, QStringLiteral("ar"));
    // 256 members give a long list: shown wide, scrolled halfway, and in Malayalam as a member.
    shoot(QStringLiteral("info_admin_wide"), QStringLiteral("admin"), 256, {1280, 800}, false, {});
    shoot(QStringLiteral("info_256_scrolled"), QStringLiteral("admin"), 256, {420, 900}, false, {}, Extra::Scrolled);
    shoot(QStringLiteral("info_256_malayalam"), QStringLiteral("member"), 256, {420, 900}, false, QStringLiteral("ml"), Extra::Scrolled);
    shoot(QStringLiteral("info_member_menu"), QStringLiteral("admin"), 6, {400, 900}, false, {}, Extra::Menu);
    shoot(QStringLiteral("info_rename_arabic"), QStringLiteral("admin"), 6, {420, 900}, false, QStringLiteral("ar"),
          Extra::Rename);
    return 0;
}
