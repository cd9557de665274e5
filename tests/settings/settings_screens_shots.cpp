// Renders the settings, profile, contact, blocked, sound and app lock screens (and their
// dialogs) against a development server with a few accounts, in light, dark and Arabic,
// narrow and wide, to PNG files (default /tmp/shots/settings21), to look at.
#include "core/api.h"
#include "core/config.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/sound_service.h"
#include "lock/app_lock.h"
#include "settings/app_lock_page.h"
#include "settings/blocked_page.h"
#include "settings/contact_page.h"
#include "settings/profile_page.h"
#include "settings/settings_page.h"
#include "settings/settings_rows.h"
#include "settings/sound_settings_page.h"
#include "signin/sign_in.h"
#include "start/my_app.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/overlay_driver.h"

#include "dev_server.h"
#include "shots.h"
#include "signin_fakes.h"

#include <socketio/client.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using palvo::test::DevServer;
using palvo::test::SignedIn;

using palvo::shots::save;

namespace {

// Fills a 240 by 240 image with the colour, encodes it as base64 PNG and posts it with the
// account's token. It then sets the profile's photo to the name the upload reply returns. A reply
// without "name" gives an empty string.
QString uploadPhoto(DevServer &server, const SignedIn &who, const QColor &colour)
{
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const auto up = server.post("/upload", {{"data", QString::fromLatin1(png.toBase64())}, {"ext", "png"}}, who.token);
    const QString stored = up.object().value("name").toString();
    server.post("/profile", {{"phone", who.phone}, {"name", who.name}, {"photo", stored}}, who.token);
    return stored;
}

// Returns the page with its own type, so callers can look up its child rows right after pushing.
template <typename Page> Page *open(MyApp &app, Page *page)
{
    app.navigator()->push(page, tk::Transition::None);
    return page;
}

// Each pass first tries to dismiss the top overlay and, only if that fails, presses its Cancel
// button. The short wait lets the closing finish before the next screen is shot.
void closeDialogs()
{
    while (tk::testing::topOverlay())
        tk::testing::dismiss() || tk::testing::press(QStringLiteral("Cancel"));
    QTest::qWait(50);
}

// Each set builds its own app window with the look and language already set. A blank home page
// sits at the bottom, so every pop or close returns there. Every file name ends in the suffix.
void renderSet(const QString &suffix, bool dark, const QString &lang, QSize size, const SignedIn &me,
               const SignedIn &bob)
{
    palvo::shots::setLook(dark, lang);
    MyApp app(me.phone, me.name);
    app.resize(size);
    app.show();
    auto *home = new QWidget;
    app.navigator()->replaceAll(home, tk::Transition::None);

    auto *settings = open(app, new SettingsPage(me.phone));
    save(&app, QStringLiteral("settings_") + suffix);
    // Where the keyboard is: Tab from the first row.
    settings->findChild<settings_rows::Row *>(QStringLiteral("settings_account"))->setFocus(Qt::TabFocusReason);
    // Focusing the account row and pressing Tab moves the focus to the next row, which the focus
    // shot shows.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    save(&app, QStringLiteral("settings_focus_") + suffix);
    settings->setSearching(true);
    // The query "lock" filters the list while searching is on. Searching is turned off again
    // before the QR and theme dialogs.
    settings->setQuery(QStringLiteral("lock"));
    save(&app, QStringLiteral("settings_search_") + suffix);
    settings->setSearching(false);
    settings->findChild<QToolButton *>(QStringLiteral("myQrButton"))->click();
    save(&app, QStringLiteral("settings_qr_") + suffix);
    closeDialogs();
    settings->findChild<settings_rows::Row *>(QStringLiteral("settings_appearance"))->click();
    save(&app, QStringLiteral("settings_theme_") + suffix);
    closeDialogs();

    auto *profile = open(app, new ProfilePage(me.phone));
    save(&app, QStringLiteral("profile_") + suffix);
    // The profile page is removed by pointer with close rather than pop.
    app.navigator()->close(profile);

    open(app, new ContactPage(bob.phone, bob.name));
    save(&app, QStringLiteral("contact_") + suffix);
    app.navigator()->pop();

    open(app, new BlockedPage);
    save(&app, QStringLiteral("blocked_") + suffix);
    app.navigator()->pop();

    // With Bob's phone the page shows per-chat sounds. The second page passes no phone and gets
    // the global title.
    auto *sounds = open(app, new SoundSettingsPage(bob.phone, bob.name));
    save(&app, QStringLiteral("sounds_chat_") + suffix);
    sounds->findChild<settings_rows::Row *>(QStringLiteral("toneRow"))->click();
    save(&app, QStringLiteral("sounds_picker_") + suffix);
    closeDialogs();
    app.navigator()->pop();
    open(app, new SoundSettingsPage(std::nullopt, QStringLiteral("Notifications & sounds")));
    save(&app, QStringLiteral("sounds_global_") + suffix);
    app.navigator()->pop();

    // On only in memory while its page is shown: the gate reads the stored values.
    AppLock::instance()->setEnabled(true);
    auto *lockPage = open(app, new AppLockPage);
    save(&app, QStringLiteral("app_lock_") + suffix);
    lockPage->findChild<settings_rows::Row *>(QStringLiteral("changePassword"))->click();
    save(&app, QStringLiteral("app_lock_password_") + suffix);
    closeDialogs();
    // Turned off again before the stack is cleared, so later sets start with the lock in memory
    // off.
    AppLock::instance()->setEnabled(false);
    // Leaves only a blank page, and waits before the app object is destroyed at the end of the
    // set.
    app.navigator()->replaceAll(new QWidget, tk::Transition::None);
    QTest::qWait(100);
}

} // namespace

int main(int argc, char **argv)
{
    palvo::shots::ShotsApp shots(argc, argv, QStringLiteral("/tmp/shots/settings21"), 400);

    DevServer server;
    // Without a running development server nothing can be rendered, so the program exits with 1.
    if (!server.isRunning()) {
        qWarning("no development server: %s", qPrintable(server.errorText()));
        return 1;
    }
    const SignedIn me = server.signIn(QStringLiteral("4915190000001"), QStringLiteral("Ann Example"));
    const SignedIn bob = server.signIn(QStringLiteral("4915190000002"), QStringLiteral("Bob Builder"));
    // The third account is used only as a blocked contact below. Photos are uploaded only for the
    // first two.
    const SignedIn cy = server.signIn(QStringLiteral("4915190000003"), QStringLiteral("نور"));
    uploadPhoto(server, me, QColor(0xFF2E7D6B));
    uploadPhoto(server, bob, QColor(0xFF5C6BC0));
    server.post("/status", {{"kind", "text"}, {"content", "hello"}}, bob.token);
    config::setServerUrl(server.baseUrl());
    // The client runs as the first account against the server's address, so every screen shows
    // that account's data.
    sign_in::startSession(me.phone, me.name, me.token);
    sio::Options options;
    options.url = server.baseUrl();
    options.auth = QJsonObject{{QStringLiteral("token"), bob.token}};
    // Bob's socket holds his token like his own device would. The 500 ms wait lets it connect
    // before the message is sent.
    sio::Client bobSocket(options);
    QTest::qWait(500);
    bobSocket.emitEvent(QStringLiteral("send_message"),
                        QJsonObject{{"from", bob.phone}, {"to", me.phone}, {"text", "hi"}});
    // Blocks the third account and one number with no signed-in account here, so the blocked list
    // shows two entries.
    server.post("/block", {{"phone", cy.phone}}, me.token);
    server.post("/block", {{"phone", "4915190000099"}}, me.token);

    // A password lock, and one added tune.
    FakeVerifier verifier;
    facilities::setForTesting(&verifier);
    AppLock::instance()->setPassword(QStringLiteral("1234")); // stored off: the cover stays away
    // The tune file is created inside the preferences folder, with only three bytes written.
    QFile tune(shots.prefs().filePath(QStringLiteral("Morning Birds.mp3")));
    tune.open(QIODevice::WriteOnly);
    tune.write("ID3");
    tune.close();
    SoundService::instance()->tunes.append(
        CustomTune{QStringLiteral("1"), QStringLiteral("Morning Birds"), tune.fileName(), std::nullopt});
    // Saved so the tone picker lists the added tune next to the built-in ones.
    SoundService::instance()->save();
    QTest::qWait(300);

    const QSize narrow(412, 800), wide(1280, 800);
    renderSet(QStringLiteral("light"), false, QStringLiteral("en"), narrow, me, bob);
    renderSet(QStringLiteral("dark"), true, QStringLiteral("en"), narrow, me, bob);
    renderSet(QStringLiteral("arabic"), false, QStringLiteral("ar"), narrow, me, bob);
    renderSet(QStringLiteral("wide"), false, QStringLiteral("en"), wide, me, bob);
    renderSet(QStringLiteral("malayalam"), false, QStringLiteral("ml"), narrow, me, bob);
    return 0;
}
