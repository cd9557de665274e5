// Not a test: renders the status screens (tab, viewer of text, photo and video posts,
// own posts, viewers sheet, creation, preview, text editor with its panel and colour
// dialog) against a development server, in light, dark, Arabic, narrow and wide, to PNG
// files (default /tmp/shots/status, or argv[1]) to look at.

#include "app_window.h"
#include "dev_server.h"
#include "peer.h"
#include "shots.h"

#include "core/config.h"
#include "core/prefs.h"
#include "signin/sign_in.h"
#include "status/my_status_page.h"
#include "status/status_create_page.h"
#include "status/status_tab.h"
#include "status/status_viewer.h"
#include "status/text_status_page.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "widgets/record_model.h"
#include "toolkit/testing/overlay_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

using palvo::test::AppWindow;
using palvo::test::DevServer;
using palvo::test::Peer;
using palvo::test::SignedIn;

namespace {

// Encodes a quality 85 JPEG of a diagonal gradient from a to b, with a translucent white circle on
// it. The circle is centred at a third of the width and height, with a radius of an eighth of the
// width. For 900 by 1200 that is centre (300, 400) and radius 112.
QByteArray picture(QSize size, QColor a, QColor b)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(size.width() / 3, size.height() / 3), size.width() / 8, size.width() / 8);
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return out;
}

// Turns a JSON array into a list of its objects. A value that is not an array gives an empty list.
QList<QJsonObject> listOf(const QJsonValue &v)
{
    QList<QJsonObject> out;
    for (const QJsonValue &x : v.toArray())
        out.append(x.toObject());
    return out;
}

// One rendering setup: a suffix for file names, the window size, dark or light, and a language
// code passed to setLanguage.
struct Variant {
    const char *name;
    QSize size;
    bool dark;
    const char *lang;
};

} // namespace

int main(int argc, char **argv)
{
    // ShotsApp is given the default output folder, which argv[1] can replace.
    palvo::shots::ShotsApp shots(argc, argv, QStringLiteral("/tmp/shots/status"));

    // Nothing can be rendered without a running development server, so the program stops with
    // status 1 and prints the server's error text.
    DevServer server;
    if (!server.isRunning()) {
        qWarning("no development server: %s", qPrintable(server.errorText()));
        return 1;
    }
    const SignedIn me = server.signIn(QStringLiteral("4915190000001"), QStringLiteral("Ann Example"));
    config::setServerUrl(server.baseUrl());
    sign_in::startSession(me.phone, me.name, me.token);
    Peer bob(server, QStringLiteral("4915190000002"), QStringLiteral("Bob Builder"));
    Peer noor(server, QStringLiteral("4915190000003"), QStringLiteral("نور الهدى"));
    Peer cat(server, QStringLiteral("4915190000004"), QStringLiteral("Catherine Longname-Example"));
    // Each peer waits for its socket and then writes to the client, so a chat exists between them
    // before anything is posted. The 500 ms wait gives those messages time to arrive.
    for (Peer *p : {&bob, &noor, &cat}) {
        p->waitConnected();
        p->send(me.phone, QStringLiteral("hi"));
    }
    QTest::qWait(500);
    // The name returned for the uploaded picture becomes the content of both Bob's photo post and
    // his video post.
    const QString photo = bob.postRaw(QStringLiteral("/upload_raw?ext=jpg"), picture({900, 1200}, QColor(0xFF1F6FEB), QColor(0xFF19A35B)))
                              .object()
                              .value("name")
                              .toString();
    bob.post(QStringLiteral("/status"), {{"kind", "text"},
                                         {"content", "Good morning!\nCoffee first, then the world ☕"},
                                         {"bg", "#8E44AD"},
                                         {"style", R"({"c":"#FFEB3B","s":34,"f":1,"b":1,"i":0})"}});
    bob.post(QStringLiteral("/status"), {{"kind", "img"}, {"content", photo}, {"caption", "Lake walk this morning"}});
    bob.post(QStringLiteral("/status"), {{"kind", "vid"}, {"content", photo}, {"caption", ""}});
    noor.post(QStringLiteral("/status"), {{"kind", "text"}, {"content", "صباح الخير"}, {"bg", "#00897B"}});
    const QString catPost = cat.post(QStringLiteral("/status"), {{"kind", "text"}, {"content", "Seen one"}, {"bg", "#D35400"}})
                                .object()
                                .value("id")
                                .toVariant()
                                .toString();
    // The client marks Cat's post as seen, so one post in the feed has already been seen by the
    // client.
    server.post(QStringLiteral("/status/") + catPost + QStringLiteral("/seen"), {}, me.token);
    const QString myPhoto = server.postRaw(QStringLiteral("/upload_raw?ext=jpg"), picture({600, 600}, QColor(0xFFF5A524), QColor(0xFFAD1457)), me.token)
                                .object()
                                .value("name")
                                .toString();
    server.post(QStringLiteral("/status"), {{"kind", "text"}, {"content", "Working from the café today"}, {"bg", "#1F6FEB"}}, me.token);
    const QString mine = server.post(QStringLiteral("/status"), {{"kind", "img"}, {"content", myPhoto}, {"caption", "Beach"}}, me.token)
                             .object()
                             .value("id")
                             .toVariant()
                             .toString();
    server.post(QStringLiteral("/status"), {{"kind", "vid"}, {"content", myPhoto}, {"caption", ""}}, me.token);
    // Bob and Noor mark the client's photo post as seen, which gives the viewers sheet entries to
    // list.
    bob.post(QStringLiteral("/status/") + mine + QStringLiteral("/seen"), {});
    noor.post(QStringLiteral("/status/") + mine + QStringLiteral("/seen"), {});

    // The phone-sized window is shot in light, dark and Arabic, plus a wide 1280 by 800 window and
    // a narrow 360 by 700 one in dark.
    const Variant variants[] = {{"light", {412, 820}, false, ""},
                                {"dark", {412, 820}, true, ""},
                                {"arabic", {412, 820}, false, "ar"},
                                {"wide", {1280, 800}, false, ""},
                                {"narrow", {360, 700}, true, ""}};
    // Every variant gets a new window and renders all the screens again. The shot helper waits 500
    // ms, then saves under the name plus "_" and the variant, so "tab" in dark becomes "tab_dark".
    for (const Variant &v : variants) {
        AppWindow window(v.size);
        window.setDark(v.dark);
        window.setLanguage(QString::fromLatin1(v.lang));
        const QString tag = QStringLiteral("_") + QString::fromLatin1(v.name);
        const auto shot = [&](const char *name) {
            QTest::qWait(500);
            window.grab(QString::fromLatin1(name) + tag);
        };

        auto *home = new QWidget;
        auto *box = new QVBoxLayout(home);
        box->setContentsMargins(0, 0, 0, 0);
        auto *tab = new StatusTab(me.phone, me.name, home);
        box->addWidget(tab);
        window.show(home);
        // A tab that does not load within 5 s only logs a warning, and the run goes on to shoot
        // what is there.
        if (!QTest::qWaitFor([tab] { return tab->loaded() && tab->model()->count() > 0; }, 5000))
            qWarning("the tab did not load");
        shot("tab");

        // Bob's items are read straight from the server's feed and handed to the viewer, so the
        // viewer opens without going through the tab.
        const QJsonObject feed = server.get(QStringLiteral("/status/feed"), me.token).object();
        QList<QJsonObject> bobItems;
        for (const QJsonValue &e : feed.value("others").toArray())
            if (e.toObject().value("phone").toString() == bob.phone())
                bobItems = listOf(e.toObject().value("items"));
        // The "seen" field is removed from every item before the items reach the viewer.
        for (int i = 0; i < bobItems.size(); ++i)
            bobItems[i].remove(QStringLiteral("seen"));
        // One hour per item makes the 500 ms waits tiny next to an item's length. Moving the clock
        // to a fixed time gives the progress the same state in every variant.
        StatusViewer::setItemDurationForTesting(3'600'000);
        auto *viewer = window.open(new StatusViewer(bobItems, QStringLiteral("Bob Builder"), std::nullopt, false, bob.phone(), true));
        viewer->clock()->setCurrentTime(1'400'000);
        shot("viewer_text");
        // Each next() moves on, and the photo and video shots are taken in turn.
        viewer->next();
        shot("viewer_photo");
        viewer->next();
        shot("viewer_video");
        window.nav()->close(viewer);
        QTest::qWait(100);

        auto *own = window.open(new MyStatusPage(me.name, std::nullopt));
        if (!QTest::qWaitFor([own] { return own->loaded(); }, 5000))
            qWarning("own posts did not load");
        shot("my_status");
        // This viewer gets the client's own posts, except the first one in the feed's "mine" list.
        auto *mineViewer = window.open(new StatusViewer(listOf(feed.value("mine")).mid(1), me.name, std::nullopt, true, {}, true));
        shot("viewer_own");
        // The viewers button opens an overlay. The run waits up to 3 s for it, and dismiss removes
        // it before the pages underneath are closed.
        mineViewer->findChild<QToolButton *>(QStringLiteral("viewersButton"))->click();
        if (!tk::testing::waitForOverlay(3000, window.root()))
            qWarning("no overlay");
        shot("viewers_sheet");
        tk::testing::dismiss(window.root());
        window.nav()->close(mineViewer);
        window.nav()->close(own);
        QTest::qWait(100);

        auto *create = window.open(new StatusCreatePage);
        shot("create");
        window.nav()->close(create);
        // MediaPreviewPage receives freshly encoded 1200 by 800 JPEG bytes with their extension
        // and kind, not a file path.
        auto *preview = window.open(new MediaPreviewPage(picture({1200, 800}, QColor(0xFF00897B), QColor(0xFF2C3E50)),
                                                         QStringLiteral("jpg"), QStringLiteral("img")));
        shot("preview");
        window.nav()->close(preview);

        auto *editor = window.open(new TextStatusPage);
        shot("text_editor_empty");
        editor->field()->setPlainText(QStringLiteral("Weekend plans: nothing at all 🌴"));
        // Font, bold and swatch choices are clicked by object name, so these names must exist
        // among the editor's children.
        editor->findChild<QAbstractButton *>(QStringLiteral("fontChip3"))->click();
        editor->findChild<QAbstractButton *>(QStringLiteral("boldChip"))->click();
        editor->findChild<QAbstractButton *>(QStringLiteral("bgSwatch15"))->click();
        editor->findChild<QAbstractButton *>(QStringLiteral("textSwatch1"))->click();
        shot("text_editor_white");
        // A second background and text swatch are chosen before the emoji and symbols panels are
        // opened and shot.
        editor->findChild<QAbstractButton *>(QStringLiteral("bgSwatch9"))->click();
        editor->findChild<QAbstractButton *>(QStringLiteral("textSwatch0"))->click();
        editor->findChild<QAbstractButton *>(QStringLiteral("emojiButton"))->click();
        shot("text_editor_emoji");
        editor->findChild<QAbstractButton *>(QStringLiteral("symbolsButton"))->click();
        shot("text_editor_symbols");
        editor->setPanel(0);
        // The custom background button opens the colour dialog as an overlay, which is waited for
        // and dismissed like the viewers sheet.
        editor->findChild<QAbstractButton *>(QStringLiteral("customBg"))->click();
        if (!tk::testing::waitForOverlay(3000, window.root()))
            qWarning("no overlay");
        shot("colour_dialog");
        tk::testing::dismiss(window.root());
        QTest::qWait(100);
    }
    return 0;
}
