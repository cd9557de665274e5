// Renders the one-to-one chat screen over a realistic conversation (a loopback stub serves
// the history, the presence, the profile and the pictures): the normal header, the main
// menu, search, selection, the blocked bar, typing and the gallery, in light, dark and
// Arabic, narrow and wide, to PNG files (default /tmp/shots/chat_page).
#include "chat_fixture.h"
#include "http_stub.h"
#include "shots.h"

#include "chat/chat_header.h"
#include "chat/chat_media_page.h"
#include "chat/chat_page.h"
#include "chat/composer.h"
#include "chat/chat_routes.h"
#include "chat/chat_tools.h"
#include "chat/message_list_view.h"
#include "core/config.h"
#include "core/i18n.h"

#include "toolkit/overlays.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>

using namespace chat_test;
using palvo::shots::save;

namespace {

// Both numbers are the two sides of every message history() builds, and the stub's /user/ and
// /blocks answers name the same peer number, so the profile and the block state belong to the
// page's peer.
const QString kMe = QStringLiteral("919800000001");
const QString kPeer = QStringLiteral("919847012345");
// Read by the stub handler on every /blocks request; renderSet clears it before the first page and
// sets it before the second, so each page sees the block state in force when it asks.
bool g_blocked = false;

// Rebuilt on each call, so every /messages/ request and the reply bar get the same nine messages,
// ids 1 to 9 in order, each at a fixed morning plus its minute offset.
QJsonArray history()
{
    const qint64 t = QDateTime(QDate(2024, 5, 4), QTime(9, 41)).toMSecsSinceEpoch();
    QJsonArray list;
    int id = 0;
    // Fills "to" with the other side and marks my messages read before copying the extra keys, so
    // an extra "status" overrides "read": message 8 ends up delivered.
    auto add = [&](bool mine, const QString &text, int minute, const QJsonObject &extra = {}) {
        QJsonObject o = message(QString::number(++id), mine ? kMe : kPeer, text, t + minute * 60000);
        o.insert(QStringLiteral("to"), mine ? kPeer : kMe);
        if (mine)
            o.insert(QStringLiteral("status"), QStringLiteral("read"));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o.insert(it.key(), it.value());
        list.append(o);
    };
    add(false, QStringLiteral("Good morning! Did you get the tickets for Saturday?"), 0);
    add(true, QStringLiteral("Yes, two seats in row F 🎟️"), 2);
    add(false, QStringLiteral("Brilliant. Here is the venue, in case you need it: https://maps.example/venue"), 3);
    add(false, QStringLiteral("[img]") + storedName(QLatin1Char('a')), 4);
    add(true, QStringLiteral("[doc]") + storedName(QLatin1Char('b'), QStringLiteral("pdf")) +
                  QStringLiteral("|Concert_tickets.pdf|182113"),
        6);
    // An answer to message 3, whose quoted text is only the start of that message.
    add(true, QStringLiteral("Shall we have dinner before? The place near the station does a lovely thali."), 7,
        {{QStringLiteral("replyTo"), QStringLiteral("3")},
         {QStringLiteral("replyFrom"), kPeer},
         {QStringLiteral("replyText"), QStringLiteral("Brilliant. Here is the venue")}});
    add(false, QStringLiteral("Sounds perfect. 6:30?"), 9);
    add(true, QStringLiteral("6:30 it is 👍"), 10, {{QStringLiteral("status"), QStringLiteral("delivered")}});
    // The sticker is the newest message, so it sits at the bottom of the first view over the
    // wallpaper.
    add(false, QStringLiteral("[stk]") + storedName(QLatin1Char('c'), QStringLiteral("png")), 11);
    return list;
}

/// A bright, busy photo as a wallpaper: sky, sand and sunlight.
QString brightPhoto(const QTemporaryDir &dir)
{
    // Portrait 1080 by 1920, a gradient from light blue through white to sand.
    QImage photo(1080, 1920, QImage::Format_RGB32);
    QPainter p(&photo);
    QLinearGradient sky(0, 0, 0, 1920);
    sky.setColorAt(0, QColor(0xFFBFE3FF));
    sky.setColorAt(0.55, QColor(0xFFFFFFFF));
    sky.setColorAt(1, QColor(0xFFF2D8A7));
    p.fillRect(photo.rect(), sky);
    p.setPen(Qt::NoPen);
    // Forty translucent discs spread by the modulo steps, with radii 60 to 140; for i = 3 the
    // centre is (633, 1191) and the radius 120.
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv((i * 37) % 360, 60, 255, 160));
        p.drawEllipse(QPoint((i * 211) % 1080, (i * 397) % 1920), 60 + i % 5 * 20, 60 + i % 5 * 20);
    }
    // Ends the painter so the image is complete before it is written.
    p.end();
    const QString path = dir.filePath(QStringLiteral("wallpaper.png"));
    // The file lives in the caller's QTemporaryDir, so it exists only as long as that directory
    // does.
    photo.save(path);
    return path;
}

// Each state is undone before the next: the menu overlay is finished before search, search is
// closed before selection, and the selection is cleared before the gallery.
void renderSet(const QString &suffix, bool dark, const QString &lang, QSize size)
{
    palvo::shots::setLook(dark, lang);
    ChatWindow window(size);
    // A previous call leaves this true, so it is reset before the first page asks for /blocks.
    g_blocked = false;
    auto *page = new ChatPage(kMe, kPeer, QStringLiteral("Anjali"));
    window.nav()->push(page, tk::Transition::None);
    // A timeout only warns; the shot is still taken.
    if (!QTest::qWaitFor([page] { return page->historyLoaded() && page->online(); }, 3000))
        qWarning("the chat did not load");
    save(window.root(), QStringLiteral("chat_") + suffix, 700);

    // Over a bright photo: the reply bar and a sticker's time keep a background.
    QTemporaryDir photos;
    page->tools()->setWallpaper(brightPhoto(photos));
    // Index 6 is message 7, from the peer, so the reply bar quotes the other side; it is cleared
    // again before the menu shot.
    if (auto *composer = page->findChild<Composer *>())
        composer->setReplyingTo(history().at(6).toObject());
    save(window.root(), QStringLiteral("chat_photo_wallpaper_") + suffix, 500);
    if (auto *composer = page->findChild<Composer *>())
        composer->setReplyingTo({});

    // Found by object name; the click opens an overlay that finish(std::nullopt) closes, and the
    // short wait lets it go.
    page->findChild<QToolButton *>(QStringLiteral("moreButton"))->click();
    save(window.root(), QStringLiteral("chat_menu_") + suffix);
    if (auto *overlay = window.root()->findChild<tk::Overlay *>())
        overlay->finish(std::nullopt);
    QTest::qWait(50);

    page->tools()->startSearch();
    // Of the nine messages only message 6 contains "dinner".
    QTest::keyClicks(page->tools()->searchField(), QStringLiteral("dinner"));
    save(window.root(), QStringLiteral("chat_search_") + suffix);
    page->tools()->closeSearch();

    page->tools()->startSelect();
    // One message of mine and one of the peer's.
    page->tools()->toggleSelect(QStringLiteral("6"));
    page->tools()->toggleSelect(QStringLiteral("7"));
    save(window.root(), QStringLiteral("chat_select_") + suffix);
    page->tools()->clearSelection();

    // The gallery is shot only for these two looks.
    if (suffix == QLatin1String("light") || suffix == QLatin1String("arabic")) {
        window.nav()->push(new ChatMediaPage(page->messages()), tk::Transition::None);
        save(window.root(), QStringLiteral("gallery_media_") + suffix, 600);
        window.nav()->pop();
        QTest::qWait(50);
    }

    // Opened again while the peer is blocked.
    window.nav()->pop();
    // Set before the second page is created so its /blocks request lists the peer.
    g_blocked = true;
    auto *blocked = new ChatPage(kMe, kPeer, QStringLiteral("Anjali"));
    window.nav()->push(blocked, tk::Transition::None);
    if (!QTest::qWaitFor([blocked] { return blocked->blocked(); }, 3000))
        qWarning("the block state did not load");
    // Reuses the same temporary directory; the wallpaper is cleared again once the shot is saved.
    blocked->tools()->setWallpaper(brightPhoto(photos));
    save(window.root(), QStringLiteral("chat_blocked_") + suffix, 500);
    blocked->tools()->setWallpaper(std::nullopt);
}

} // namespace

// The routes are set before any page is built: the input comes from composer::make, calls do
// nothing, and opening a contact returns at once with no result.
int main(int argc, char **argv)
{
    palvo::shots::ShotsApp app(argc, argv, QStringLiteral("/tmp/shots/chat_page"));
    chat_routes::routes().makeInput = composer::make;
    chat_routes::routes().startCall = [](const QString &, const QString &, bool) {};
    chat_routes::routes().openContact = [](QWidget *, QString, QString) -> QCoro::Task<tk::Result> {
        co_return std::nullopt;
    };

    HttpStub stub;
    stub.setHandler([](const StubRequest &request) -> std::optional<StubResponse> {
        const QByteArray path = request.path;
        // The body starts empty, so a 404 for an unknown upload goes out with no body.
        StubResponse json{200, {}, {{"Content-Type", "application/json"}}};
        if (path.startsWith("/messages/"))
            json.body = QJsonDocument(history()).toJson(QJsonDocument::Compact);
        else if (path.startsWith("/online/"))
            json.body = R"({"online": true})";
        else if (path.startsWith("/user/"))
            json.body = R"({"phone": "919847012345", "name": "Anjali Menon", "photo": null})";
        else if (path == "/blocks")
            json.body = g_blocked ? R"(["919847012345"])" : "[]";
        else if (path.startsWith("/uploads/cccc")) {
            // Uploads starting with cccc get a 256 by 256 picture, those starting with aaaa one of
            // 800 by 600; the order of the branches decides which prefix wins.
            return StubResponse{200, samplePng({256, 256}, QColor(0xFFE8A33D), true), {{"Content-Type", "image/png"}}};
        } else if (path.startsWith("/uploads/aaaa")) {
            StubResponse png{200, samplePng({800, 600}, QColor(0xFF3B7DD8)), {{"Content-Type", "image/png"}}};
            return png;
        } else if (path.startsWith("/uploads/"))
            json.status = 404;
        else
            json.body = "{}";
        return json;
    });
    config::setServerUrl(stub.url());

    // Each call builds its own window, so one look does not carry over into the next except
    // through the stub's state.
    renderSet(QStringLiteral("light"), false, QStringLiteral("en"), {400, 760});
    renderSet(QStringLiteral("dark"), true, QStringLiteral("en"), {400, 760});
    renderSet(QStringLiteral("arabic"), false, QStringLiteral("ar"), {400, 760});
    renderSet(QStringLiteral("wide"), false, QStringLiteral("en"), {1280, 760});
    renderSet(QStringLiteral("wide_dark_arabic"), true, QStringLiteral("ar"), {1280, 760});
    return 0;
}
