#include "start/main.h"

#include "calls/calls_routes.h"
#include "chat/chat_page.h"
#include "groups/group_chat_page.h"
#include "chat/chat_routes.h"
#include "chat/composer.h"
#include "chat/image_crop_page.h"
#include "chat/image_viewer_page.h"
#include "core/api.h"
#include "core/app_host.h"
#include "lock/app_lock.h"
#include "core/config.h"
#include "core/map_config.h"
#include "core/i18n.h"
#include "home/home_routes.h"
#include "home/new_chat_page.h"
#include "settings/settings_routes.h"
#include "settings/settings_seams.h"
#include "status/status_routes.h"
#include "start/my_app.h"
#include "palvo/palvo_assets.h"
#include "core/prefs.h"
#include "core/outbox.h"
#include "core/socket_service.h"
#include "core/sticker_store.h"
#include "core/sound_service.h"
#include "start/theme_controller.h"
#include "toolkit/lifecycle.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "start/welcome_page.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>

#if __has_include("calls/call_service.h")
#include "calls/call_service.h"
#define PALVO_HAS_CALL_SERVICE 1
#endif
#if __has_include("calls/group_call_service.h")
#include "calls/group_call_service.h"
#define PALVO_HAS_GROUP_CALL_SERVICE 1
#endif

Q_LOGGING_CATEGORY(lcMain, "palvo.app.main")

namespace main_logic {

QString profileFromArguments(const QStringList &arguments)
{
    static const QString kPrefix = QStringLiteral("--profile=");
    static const QRegularExpression kNotAllowed(QStringLiteral("[^A-Za-z0-9]"));
    QString profile;
    for (const auto &argument : arguments) {
        if (argument.startsWith(kPrefix))
            profile = argument.mid(kPrefix.size()).remove(kNotAllowed);
    }
    return profile;
}

} // namespace main_logic

namespace {

/// The toolkit's side of the start: fonts for every script we show, the icon, and the
/// engine's lifecycle reports.
void initBinding()
{
    QApplication::setFont(appFont());
    // Our own texts go through i18n::tr; numbers, dates and the toolkit's few built-in
    // texts stay in English (United States).
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setApplicationDisplayName(QStringLiteral("Palvo"));
    if (auto *host = appHost()) {
        const QString icon = host->assetPath(QStringLiteral("palvo/app_icon.png"));
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(palvo_assets::readImage(icon))));
        tk::LifecycleMonitor::instance()->attach(host);
    }
}

/// Given each new socket: the call services register their events on it.
void onSocketConnected(sio::Client *socket)
{
#ifdef PALVO_HAS_CALL_SERVICE
    CallService::instance()->attach(socket);
#endif
#ifdef PALVO_HAS_GROUP_CALL_SERVICE
    GroupCallService::instance()->attach(socket);
#endif
    Q_UNUSED(socket);
}

/// The screens that the home screen opens through its replaceable routes.
// A sticker a peer sent goes into My stickers.
QCoro::Task<bool> saveReceivedSticker(QByteArray bytes, QString ext)
{
    const emoji_panel::SavedSticker saved = co_await emoji_panel::saveSticker(std::move(bytes), std::move(ext));
    co_return saved.ok();
}

// The profile and group photos are cropped on the shared crop page (round, 800 wide).
QCoro::Task<std::optional<QByteArray>> cropProfilePhoto(QWidget *context, QByteArray bytes, QString title)
{
    co_return co_await image_crop_page::cropImage(context, std::move(bytes), std::move(title));
}

// A profile photo opens in the shared viewer; finishes when the viewer closes.
QCoro::Task<> viewProfilePhoto(QWidget *context, QString url)
{
    tk::Navigator *nav = tk::Navigator::of(context);
    if (!nav)
        co_return;
    co_await nav->push(new ImageViewerPage(url));
}

void installRoutes()
{
    settings_seams::seams().cropImage = cropProfilePhoto;
    settings_seams::seams().viewPhoto = viewProfilePhoto;
    auto &chats = chat_routes::routes();
    chats.saveSticker = saveReceivedSticker;
    chats.makeInput = composer::make;
    chats.startCall = calls_routes::startCall;
    chats.openContact = settings_routes::openContact;
    map_config::load();
    auto &routes = home_routes::routes();
    routes.newChat = new_chat::open;
    routes.openChat = [](QWidget *home, QString me, QString phone, QString name) -> QCoro::Task<tk::Result> {
        auto *nav = tk::Navigator::of(home);
        if (!nav)
            return home_routes::finished();
        return nav->push(new ChatPage(std::move(me), std::move(phone), std::move(name)));
    };
    routes.openGroup = [](QWidget *home, QString me, QString groupId, QString name) -> QCoro::Task<tk::Result> {
        auto *nav = tk::Navigator::of(home);
        if (!nav)
            return home_routes::finished();
        return nav->push(new GroupChatPage(std::move(me), std::move(groupId), std::move(name)));
    };
    routes.callsTab = calls_routes::callsTab;
    routes.openSettings = settings_routes::openSettings;
    routes.openProfile = settings_routes::openProfile;
    routes.statusTab = status_routes::statusTab;

    auto &profile = settings_seams::seams();
    profile.openStatusViewer = [](QWidget *from, settings_seams::StatusViewerArgs args) {
        return status_routes::openViewer(from, std::move(args.items), std::move(args.name), std::move(args.photo),
                                         args.mine, std::move(args.phone), args.openContact);
    };
    profile.openMyStatus = [](QWidget *from, QString name, std::optional<QString> photo) {
        return status_routes::openMyStatus(from, std::move(name), std::move(photo));
    };
    status_routes::routes().openContact = [](QWidget *from, QString phone, QString name) {
        return settings_routes::openContact(from, std::move(phone), std::move(name));
    };
}

} // namespace

QFont appFont()
{
    QFont font(QStringLiteral("Noto Sans"));
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Malayalam"),
                      QStringLiteral("Noto Sans Tamil"), QStringLiteral("Noto Sans Devanagari"),
                      QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(14);
    return font;
}

MyApp *appMain(const QStringList &arguments)
{
    initBinding();
    installRoutes();
    config::loadServerUrl();
    Store::profilePrefix = main_logic::profileFromArguments(arguments);

    SocketService::instance()->onConnected = &onSocketConnected;
    // Read now (its file is the profile's): what was not confirmed before goes out on the
    // first connection.
    Outbox::instance();
    Session::onUnauthorized = [] { forcedLogout(); };

    auto &stored = prefs::freshPrefs();
    const std::optional<QString> token = stored.getString(Store::k(QStringLiteral("token")));
    const std::optional<QString> phone = stored.getString(Store::k(QStringLiteral("phone")));
    const std::optional<QString> name = stored.getString(Store::k(QStringLiteral("name")));

    // Only a missing token or phone signs out; an empty stored text counts as present.
    const bool signedIn = token.has_value() && phone.has_value();
    if (!signedIn) {
        Store::forget();
    } else {
        Session::token = *token;
        Session::unauthorizedHandled = false;
        // Connects in the background, before any screen exists.
        SocketService::instance()->connect(*token);
    }
    qCInfo(lcMain) << "start" << (signedIn ? "signed in" : "signed out")
                   << (Store::profilePrefix.isEmpty() ? QString()
                                                      : QStringLiteral("profile ") + Store::profilePrefix);

    ThemeController::load();
    SoundService::instance()->load();
    AppLock::instance()->load();
    AppLang::load();

    // The media module and its framework load at their first use (a tone, a voice note, a
    // call, a location), on a worker: a program that plays nothing never holds them.
    return new MyApp(signedIn ? phone : std::nullopt, name);
}

QCoro::Task<> forcedLogout()
{
    // Keep the service; only its connection goes until the next connect().
    SocketService::instance()->dispose();
    Session::token.reset();
    Store::forget();
    auto &key = tk::navigatorKey();
    if (auto *nav = key.navigator())
        nav->replaceAll(new WelcomePage, tk::Transition::Fade);
    if (key.mounted())
        tk::showBottomMessage(key.context(), i18n::tr(QString::fromLatin1(kSessionExpiredText)),
                              kSessionExpiredMs);
    co_return;
}
