/*
 * Shared sign-in steps: an unsigned JSON POST, starting a session from phone, name and token, and
 * replacing the navigator's screens with a home page that tests can swap through homeFactory.
 */
#include "signin/sign_in.h"

#include "home/chat_list_page.h"
#include "core/prefs.h"
#include "core/socket_service.h"

#include "toolkit/navigator.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSignIn, "palvo.signin")

namespace sign_in {

QCoro::Task<api::Result> postPlain(QString path, QJsonObject body)
{
    api::Options options;
    options.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    const api::Result result =
        co_await api::postUnsigned(path, QJsonDocument(body).toJson(QJsonDocument::Compact), std::move(options));
    // Failures are only logged at debug level; the caller still gets the failed result.
    if (!result)
        qCDebug(lcSignIn) << "request failed:" << path << result.error;
    co_return result;
}

void startSession(const QString &phone, const QString &name, const QString &token)
{
    Prefs &p = prefs::freshPrefs();
    bool ok = p.setString(Store::k(QStringLiteral("phone")), phone);
    // The setter runs before "&& ok", so each key is still written after an earlier failure; ok
    // only records whether all of them succeeded.
    ok = prefs::freshPrefs().setString(Store::k(QStringLiteral("name")), name) && ok;
    ok = prefs::freshPrefs().setString(Store::k(QStringLiteral("token")), token) && ok;
    if (!ok)
        qCWarning(lcSignIn) << "could not store the session";
    Session::token = token;
    // Cleared so that a later rejection of this token is handled again.
    Session::unauthorizedHandled = false;
    SocketService::instance()->connect(token);
}

namespace {
std::function<QWidget *(QString, QString)> &homeFactory()
{
    static std::function<QWidget *(QString, QString)> factory;
    return factory;
}

QWidget *makeHome(const QString &phone, const QString &name)
{
    // An empty factory, which is the default, means the real chat list page.
    if (homeFactory())
        return homeFactory()(phone, name);
    return new ChatListPage(phone, name);
}

} // namespace

void openHome(QWidget *from, const QString &phone, const QString &name)
{
    tk::Navigator *nav = tk::Navigator::of(from);
    // Without a navigator nothing happens, and no page is built.
    if (!nav)
        return;
    // Not awaited: the home screen is the only route from now on.
    nav->replaceAll(makeHome(phone, name));
}

void setHomePageFactoryForTesting(std::function<QWidget *(QString, QString)> factory)
{
    homeFactory() = std::move(factory);
}

} // namespace sign_in
