// Renders the splash, the welcome screen, a dialog, a sheet, a bottom message and the chat
// background in light, dark and Arabic to PNG files (default /tmp/shots), to look at.
#include "shots.h"

#include "home/chat_list_page.h"
#include "core/config.h"
#include "core/i18n.h"
#include "signin/login_page.h"
#include "start/my_app.h"
#include "palvo/palvo_chat_background.h"
#include "core/prefs.h"
#include "start/splash_page.h"
#include "widgets/text.h"
#include "start/theme_controller.h"
#include "toolkit/app_bar.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"
#include "widgets/user_avatar.h"
#include "start/welcome_page.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using palvo::shots::save;

namespace {

/// A sample screen on the toolkit: app bar, a card, inputs and buttons.
QWidget *samplePage()
{
    // WA_StyledBackground lets a plain QWidget paint its style-sheet background.
    auto *page = new QWidget;
    tk::setRole(page, "page");
    page->setAttribute(Qt::WA_StyledBackground, true);
    auto *box = new QVBoxLayout(page);
    // No outer margins, so the bar spans the full width while the body below has margins of its
    // own.
    box->setContentsMargins(0, 0, 0, 0);
    auto *bar = new tk::AppBar(i18n::tr(QStringLiteral("Settings")));
    bar->setBackVisible(true);
    bar->addAction(QStringLiteral("search"), i18n::tr(QStringLiteral("Search")),
                   QStringLiteral("searchButton"));
    bar->addAction(QStringLiteral("more_vert"), i18n::tr(QStringLiteral("More")),
                   QStringLiteral("moreButton"));
    box->addWidget(bar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(12);
    auto *card = new QFrame;
    tk::setRole(card, "card");
    auto *cardBox = new QHBoxLayout(card);
    // No photo, so the avatar shows its placeholder.
    cardBox->addWidget(new UserAvatar(std::nullopt, QStringLiteral("anu"), 24));
    auto *names = new QVBoxLayout;
    auto *t = new Text(QStringLiteral("Anu Thomas"));
    tk::setRole(t, "title");
    auto *c = new Text(QStringLiteral("Profile, log out, delete account"));
    tk::setRole(c, "caption");
    names->addWidget(t);
    names->addWidget(c);
    cardBox->addLayout(names, 1);
    body->addWidget(card);
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(i18n::tr(QStringLiteral("Your name")));
    body->addWidget(edit);
    auto *filled = new QPushButton(i18n::tr(QStringLiteral("Save")));
    tk::setRole(filled, "filled");
    body->addWidget(filled);
    auto *tonal = new QPushButton(i18n::tr(QStringLiteral("Add contact")));
    tk::setRole(tonal, "tonal");
    // Left alignment keeps this button at its natural width, while the one above stretches across
    // the column.
    body->addWidget(tonal, 0, Qt::AlignLeft);
    // The stretch holds everything at the top of the page.
    body->addStretch(1);
    box->addLayout(body, 1);
    return page;
}

// Makes one set of shots: a fresh app per set with the look and language applied first, then a run
// of screens each saved under its name plus the suffix. Each step replaces or pushes routes, so
// the order decides what lies under each shot.
void renderSet(const QString &suffix, bool dark, const QString &lang)
{
    // The look is set before the app is built, so the app starts in it.
    palvo::shots::setLook(dark, lang);
    MyApp app(std::nullopt, std::nullopt);
    app.resize(412, 800);
    app.show();
    // The app opens on the splash, so the first shot is taken after its intro.
    QTest::qWait(600); // the splash intro
    save(&app, QStringLiteral("splash_") + suffix);

    app.navigator()->replaceAll(new WelcomePage, tk::Transition::None);
    save(&app, QStringLiteral("welcome_") + suffix);

    // Pushed over the welcome screen. The replaceAll after the save clears both.
    app.navigator()->push(new LoginPage, tk::Transition::None);
    save(&app, QStringLiteral("login_") + suffix);
    app.navigator()->replaceAll(new ChatListPage(QStringLiteral("919800000001"), QStringLiteral("Anu")),
                                tk::Transition::None);
    save(&app, QStringLiteral("home_") + suffix);

    app.navigator()->push(samplePage(), tk::Transition::None);
    save(&app, QStringLiteral("page_") + suffix);

    tk::DialogSpec spec;
    spec.title = i18n::tr(QStringLiteral("Log out?"));
    spec.message = i18n::tr(QStringLiteral("You will need your phone number and an OTP to log in again."));
    spec.actions = {{i18n::tr(QStringLiteral("Cancel")), false},
                    {i18n::tr(QStringLiteral("Log out")), true, tk::ActionRole::Destructive}};
    // The dialog and the bottom message are shown together and land in one shot. The message is
    // hidden afterwards so it does not carry into later shots.
    tk::showDialog(app.navigator()->top(), spec);
    tk::showBottomMessage(app.navigator()->top(),
                          i18n::tr(QStringLiteral("Session expired. Please log in again")));
    save(&app, QStringLiteral("dialog_") + suffix);
    tk::hideBottomMessage(&app);
    // A fresh sample page replaces the whole stack before the sheet is shown, and again before the
    // menu.
    app.navigator()->replaceAll(samplePage(), tk::Transition::None);

    tk::showActionSheet(app.navigator()->top(), i18n::tr(QStringLiteral("Choose theme")),
                        {{i18n::tr(QStringLiteral("Light")), 0, QStringLiteral("brightness")},
                         {i18n::tr(QStringLiteral("Dark")), 1, QStringLiteral("dark_mode")},
                         {i18n::tr(QStringLiteral("Same as phone")), 2, QStringLiteral("devices")}});
    save(&app, QStringLiteral("sheet_") + suffix);
    app.navigator()->replaceAll(samplePage(), tk::Transition::None);
    // The menu is anchored 20 pixels in from the window's right edge and 60 down, mapped to global
    // coordinates.
    tk::showMenu(app.navigator()->top(), app.mapToGlobal(QPoint(app.width() - 20, 60)),
                 {{i18n::tr(QStringLiteral("Copy")), 0, QStringLiteral("copy")},
                  {i18n::tr(QStringLiteral("Reply")), 1, QStringLiteral("reply")},
                  {i18n::tr(QStringLiteral("Delete")), 2, QStringLiteral("delete"), {}, true, true}});
    save(&app, QStringLiteral("menu_") + suffix);

    // The chat background is shown around an empty widget.
    app.navigator()->replaceAll(new PalvoChatBackground(new QWidget), tk::Transition::None);
    save(&app, QStringLiteral("chat_background_") + suffix);
}

} // namespace

int main(int argc, char **argv)
{
    // The build default is used only when the variable is unset, so a value set outside wins.
    if (qEnvironmentVariableIsEmpty("PALVO_SOURCE_DIR"))
        qputenv("PALVO_SOURCE_DIR", PALVO_SOURCE_DIR_DEFAULT);
    palvo::shots::ShotsApp shots(argc, argv, QStringLiteral("/tmp/shots"), 350);
    // Every set renders against this server address.
    config::setServerUrl(QStringLiteral("http://127.0.0.1:9"));
    // Four sets in turn, each a file suffix, dark or light, and a language code.
    renderSet(QStringLiteral("light"), false, QStringLiteral("en"));
    renderSet(QStringLiteral("dark"), true, QStringLiteral("en"));
    renderSet(QStringLiteral("arabic"), false, QStringLiteral("ar"));
    renderSet(QStringLiteral("malayalam_dark"), true, QStringLiteral("ml"));
    return 0;
}
