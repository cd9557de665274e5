// Renders the home screen with a realistic list (chats, groups, unread badges, favourites,
// online people, photos, my messages on their way and not sent), its menu and sheet, the new group dialog with the member picker,
// the broadcast and the starred pages, in light, dark and Arabic, to PNG files (default
// /tmp/shots). A small canned server on loopback answers the list requests.
#include "shots.h"

#include "core/config.h"
#include "core/fav_store.h"
#include "core/i18n.h"
#include "core/outbox.h"
#include "core/prefs.h"
#include "core/star_store.h"
#include "home/broadcast_page.h"
#include "home/chat_list_page.h"
#include "home/chats_tab.h"
#include "home/contact_picker.h"
#include "home/starred_page.h"
#include "start/my_app.h"
#include "widgets/record_list_view.h"

#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

using palvo::shots::save;

namespace {

// Phone number of the signed-in user. The canned /user/ reply, both outbox entries and the starred
// message "from" this number all carry it, so they show as the user's own.
const QString kMe = QStringLiteral("919800000001");

// Turns an age in minutes into epoch milliseconds counted back from the current time. For example,
// minutesAgo(2) is now minus 120000 ms, so the list times stay relative to whenever the shots are
// taken.
qint64 minutesAgo(int m)
{
    return QDateTime::currentDateTime().addSecs(-60 * m).toMSecsSinceEpoch();
}

// Builds the canned /chats/ reply as one JSON object per row, in the order listed. A row with no
// file name gets a JSON null photo instead of a string.
QJsonArray chats()
{
    // ago is in minutes before now and unread is the badge count; a null photo gives a row with no
    // picture.
    struct C {
        const char *phone, *name, *photo, *last;
        int ago, unread;
        bool online;
    };
    const C list[] = {
        {"919847012345", "Anjali Menon", "p1.png", "Sure, see you at the station 🙂", 2, 3, true},
        {"966500000001", "فاطمة الزهراء", nullptr, "مرحبا، كيف حالك؟", 3, 2, true},
        {"971501234567", "Omar Haddad", nullptr, "📷 Photo", 9, 0, true},
        {"447700900123", "Priya Raman", "p2.png", "Thanks! The slides look great", 24, 0, false},
        {"919812233445", "Rahul Verma", nullptr, "Can you send me the address?", 41, 150, false},
        {"966501112233", "Fatima Al-Sayed", "p3.png", "🎤 Voice message", 75, 1, false},
        {"919895566778", "Deepak Nair", nullptr, "ok 👍", 130, 0, false},
        {"14155550123", "Maya Chen", "p4.png", "Landing at 9:40, will call you", 190, 0, true},
        {"919744556677", "Suresh Kumar", nullptr, "📄 Invoice_March.pdf", 260, 0, false},
        {"61412345678", "Lena Fischer", nullptr, "Haha that was hilarious", 330, 12, false},
        {"919633221100", "Kavya Iyer", "p5.png", "Happy birthday!! 🎉🎂", 420, 0, false},
        {"919400112233", "Arjun Pillai", nullptr, "Let me check and get back", 600, 0, false},
        {"33612345678", "Julien Moreau", nullptr, "📍 Location", 760, 0, false},
        {"919567890123", "Meera Joseph", nullptr, "Good night", 900, 0, false},
        {"971500000002", "عمر الحداد", "p2.png", "شكراً جزيلاً", 950, 0, false},
        {"919876501234", "Vikram Singh", nullptr, "The parcel arrived today", 1100, 0, false},
    };
    QJsonArray out;
    for (const auto &c : list) {
        // The time goes in as a double because QJsonValue stores numbers as doubles; epoch
        // milliseconds still fit exactly.
        out.append(QJsonObject{{"phone", c.phone},
                               {"name", c.name},
                               {"photo", c.photo ? QJsonValue(c.photo) : QJsonValue(QJsonValue::Null)},
                               {"lastMessage", c.last},
                               {"time", double(minutesAgo(c.ago))},
                               {"unread", c.unread},
                               {"online", c.online}});
    }
    return out;
}

// Builds the canned /groups/ reply the same way as chats(), keyed by id and carrying a member
// count instead of an online flag.
QJsonArray groups()
{
    struct G {
        const char *id, *name, *photo, *last;
        int ago, unread, members;
    };
    // The fourth group has an empty last message, so its row has nothing under the name.
    const G list[] = {
        {"g1", "Family ❤️", "p6.png", "Amma: Dinner at 8 on Sunday", 5, 4, 9},
        {"g2", "Weekend Trek", nullptr, "Rahul: Who is bringing the tent?", 55, 27, 14},
        {"g3", "Project Atlas", nullptr, "Priya: 📎 Document", 150, 0, 6},
        {"g4", "College Friends", nullptr, "", 480, 0, 23},
        {"g5", "Book Club", nullptr, "Lena: Next one: The Overstory", 1300, 0, 8},
        {"g6", "Flat 4B", nullptr, "You: Rent transferred ✅", 1500, 0, 3},
    };
    QJsonArray out;
    for (const auto &g : list) {
        out.append(QJsonObject{{"id", g.id},
                               {"name", g.name},
                               {"photo", g.photo ? QJsonValue(g.photo) : QJsonValue(QJsonValue::Null)},
                               {"lastMessage", g.last},
                               {"time", double(minutesAgo(g.ago))},
                               {"unread", g.unread},
                               {"memberCount", g.members}});
    }
    return out;
}

// A soft abstract picture standing in for a profile photo.
QByteArray photo(const QString &name)
{
    // The colour seed is the second character of the requested name read as a digit. For "p2.png"
    // the seed is 2, so the gradient runs from colours[2] lightened to colours[4] darkened; the
    // names p1 to p6 each get their own pair.
    const int seed = name.at(1).digitValue();
    const QColor colours[] = {QColor(0xFFE57373), QColor(0xFF64B5F6), QColor(0xFFFFB74D),
                              QColor(0xFF81C784), QColor(0xFFBA68C8), QColor(0xFF4DB6AC)};
    // Paints a 160 by 160 picture: a diagonal gradient, then a translucent white head circle and a
    // shoulder ellipse that runs past the bottom edge.
    QImage img(160, 160, QImage::Format_ARGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 160, 160);
    g.setColorAt(0, colours[seed % 6].lighter(125));
    g.setColorAt(1, colours[(seed + 2) % 6].darker(110));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(80, 62), 30, 30);
    p.drawEllipse(QRectF(28, 104, 104, 90));
    // Painting is ended before the image is encoded into the byte array.
    p.end();
    // Encodes the picture into memory through a QBuffer, so the bytes can go out as the HTTP body
    // without touching the disk.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Answers GET /chats/, /groups/, /user/ and /uploads/ with canned replies.
class CannedServer : public QTcpServer {
public:
    // Each accepted socket is handled on its own. Its first readyRead is taken as the whole
    // request, one reply is written with Connection: close, the socket disconnects, and it deletes
    // itself once disconnected.
    CannedServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (auto *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    const QByteArray request = s->readAll();
                    // The path is the second space-separated word of the request line, for example
                    // "/user/x" from "GET /user/x HTTP/1.1". A request line with no space gives an
                    // empty path.
                    const QString path = QString::fromLatin1(request.split(' ').value(1));
                    QByteArray body;
                    // Replies are JSON unless an upload is asked for; any other path still gets a
                    // 200 with an empty body.
                    QByteArray type = "application/json";
                    if (path.startsWith("/chats/"))
                        body = QJsonDocument(chats()).toJson();
                    else if (path.startsWith("/groups/"))
                        body = QJsonDocument(groups()).toJson();
                    else if (path.startsWith("/user/"))
                        body =
                            QJsonDocument(QJsonObject{{"phone", kMe}, {"name", "Nila"}, {"photo", "p5.png"}})
                                .toJson();
                    else if (path.startsWith("/uploads/")) {
                        // mid(9) drops the nine characters of "/uploads/", leaving the file name
                        // that seeds the picture.
                        body = photo(path.mid(9));
                        type = "image/png";
                    }
                    // Content-Length is the body's byte count, which tells the client where the
                    // reply ends.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
};

// Renders one full set of shots for one look, language and window size. Each set builds its own
// MyApp, destroyed on return, so the next set starts from a new window; every file name is the
// shot kind followed by suffix.
void renderSet(const QString &suffix, bool dark, const QString &lang, QSize size)
{
    palvo::shots::setLook(dark, lang);
    MyApp app(std::nullopt, std::nullopt);
    app.resize(size);
    app.show();
    QTest::qWait(100);
    auto *nav = app.navigator();
    // The home page is created after the window is shown and replaces whatever MyApp put on its
    // navigator.
    auto *home = new ChatListPage(kMe, QStringLiteral("Nila"));
    nav->replaceAll(home, tk::Transition::None);
    save(&app, QStringLiteral("home_") + suffix, 900);

    // The filters are switched on the same page and set back to All, so the later shots show the
    // full list.
    home->setFilter(chat_list::Filter::Unread);
    save(&app, QStringLiteral("home_unread_") + suffix, 100);
    home->setFilter(chat_list::Filter::Fav);
    save(&app, QStringLiteral("home_fav_") + suffix, 100);
    home->setFilter(chat_list::Filter::All);

    home->findChild<QToolButton *>(QStringLiteral("moreButton"))->click();
    save(&app, QStringLiteral("home_menu_") + suffix);
    tk::hideBottomMessage(home);
    // A new page, plus a wait while the canned lists load, gives the sheet shot a list untouched
    // by the menu.
    nav->replaceAll(home = new ChatListPage(kMe, QStringLiteral("Nila")), tk::Transition::None);
    QTest::qWait(500);
    auto *rows = home->chatsView()->list();
    // Right-clicks the centre of the row keyed "c:" plus a phone (the same key form FavStore is
    // given in main) to open that chat's sheet.
    QTest::mouseClick(rows->viewport(), Qt::RightButton, {}, rows->rowRect(QStringLiteral("c:447700900123")).center());
    save(&app, QStringLiteral("home_sheet_") + suffix);

    nav->replaceAll(home = new ChatListPage(kMe, QStringLiteral("Nila")), tk::Transition::None);
    QTest::qWait(500);
    // The dialog's widgets are looked up by object name across the whole window, and each step is
    // guarded, so a widget that is not found just skips that step.
    home->createGroup();
    QTest::qWait(200);
    if (auto *name = app.findChild<QLineEdit *>(QStringLiteral("groupName")))
        name->setText(QStringLiteral("Weekend Trek"));
    save(&app, QStringLiteral("new_group_") + suffix);
    if (auto *choose = app.findChild<QPushButton *>(QStringLiteral("chooseMembers")))
        choose->click();
    QTest::qWait(400);
    if (auto *picks = app.findChild<RecordListView *>(QStringLiteral("pickerList"))) {
        // Picker rows are keyed by bare phone numbers, unlike the "c:" keys of the home list; two
        // people are ticked before the shot.
        for (const char *phone : {"919847012345", "447700900123"})
            QTest::mouseClick(picks->viewport(), Qt::LeftButton, {}, picks->rowRect(QString::fromLatin1(phone)).center());
    }
    save(&app, QStringLiteral("picker_") + suffix, 600);

    auto *broadcast = new BroadcastPage(kMe);
    nav->replaceAll(broadcast, tk::Transition::None);
    // Three numbers are entered, separated both by a comma and by a new line.
    broadcast->numbersField()->setPlainText(QStringLiteral("919847012345, 447700900123\n971501234567"));
    broadcast->messageField()->setPlainText(
        QStringLiteral("Our new office opens on Monday. Come by for coffee! ☕"));
    save(&app, QStringLiteral("broadcast_") + suffix);

    // The starred page lists the three messages that main adds to StarStore.
    nav->replaceAll(new StarredPage(kMe), tk::Transition::None);
    save(&app, QStringLiteral("starred_") + suffix);
}

} // namespace

int main(int argc, char **argv)
{
    // Shots go under /tmp/shots by default. The directory returned by prefs() is where the outbox
    // file below is written.
    palvo::shots::ShotsApp shots(argc, argv, QStringLiteral("/tmp/shots"), 400);

    // Two messages of mine the server has not confirmed: one on its way, one not sent.
    {
        // One minute ago. The failed entry is one second older than the pending one.
        const qint64 at = QDateTime::currentMSecsSinceEpoch() - 60000;
        // Both recipients are rows of the canned chat list, so the messages belong to chats that
        // appear on the home screen.
        const QJsonArray entries{
            QJsonObject{{"cid", "a1"}, {"from", kMe}, {"to", "919400112233"}, {"text", "On my way"},
                        {"time", double(at)}, {"tries", 1}, {"state", "pending"}},
            QJsonObject{{"cid", "a2"}, {"from", kMe}, {"to", "919567890123"}, {"text", "[img]x.jpg"},
                        {"time", double(at - 1000)}, {"tries", 3}, {"state", "failed"}}};
        // The file is written before Outbox::instance() is first called below, so it is already in
        // place when the outbox is created.
        QFile file(shots.prefs().filePath(QStringLiteral("outbox.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(QJsonObject{{"entries", entries}}).toJson());
    }
    Outbox::instance();
    CannedServer server;
    // Port 0 lets the system pick a free loopback port. The server URL is built from the port
    // actually bound, before any page asks for its lists.
    server.listen(QHostAddress::LocalHost, 0);
    config::setServerUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    // Favourite keys are "c:" plus a phone for a chat and "g:" plus an id for a group; these three
    // feed the Fav filter shot.
    FavStore::save(
        {QStringLiteral("c:919847012345"), QStringLiteral("g:g1"), QStringLiteral("c:14155550123")});
    // The star times are 3 days, 1 day and 1 hour before now (86400000 ms is one day), added
    // oldest first.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    StarStore::add({{"id", "s3"},
                    {"from", kMe},
                    {"text", "Door code is 4471, second floor"},
                    {"time", double(now - 86400000LL * 3)}},
                   false);
    // This starred message comes from a group, so it carries the group's id and the sender's name.
    StarStore::add({{"id", "s2"},
                    {"from", "447700900123"},
                    {"groupId", "g3"},
                    {"senderName", "Priya Raman"},
                    {"text", "[doc]abc.pdf|Atlas_roadmap_v3.pdf|482113"},
                    {"time", double(now - 86400000LL)}},
                   true);
    StarStore::add({{"id", "s1"},
                    {"from", "919847012345"},
                    {"text", "The recipe: 2 cups rice, 1 cup dal, soak overnight, grind "
                             "to a smooth batter and let it rest for eight hours before steaming."},
                    {"time", double(now - 3600000)}},
                   false);

    // Eight sets in all: three narrow at 400 px in three languages, three at 480 px and two wide
    // at 1280 by 800. All of them share the same stores and the same server.
    renderSet(QStringLiteral("narrow_ml"), false, QStringLiteral("ml"), {400, 860});
    renderSet(QStringLiteral("narrow_dark_ar"), true, QStringLiteral("ar"), {400, 860});
    renderSet(QStringLiteral("narrow_ta"), false, QStringLiteral("ta"), {400, 860});
    renderSet(QStringLiteral("light"), false, QStringLiteral("en"), {480, 860});
    renderSet(QStringLiteral("dark"), true, QStringLiteral("en"), {480, 860});
    renderSet(QStringLiteral("arabic"), false, QStringLiteral("ar"), {480, 860});
    renderSet(QStringLiteral("wide_light"), false, QStringLiteral("en"), {1280, 800});
    renderSet(QStringLiteral("wide_dark_arabic"), true, QStringLiteral("ar"), {1280, 800});
    return 0;
}
