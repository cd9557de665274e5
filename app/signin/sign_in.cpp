#include "signin/sign_in.h"

#include "core/app_host.h"
#include "home/chat_list_page.h"
#include "core/prefs.h"
#include "core/socket_service.h"

#include "toolkit/navigator.h"

#include <palvo/facilities.h>
#include <palvo/host.h>

#include <QCoroNetwork>
#include <QDesktopServices>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

Q_LOGGING_CATEGORY(lcSignIn, "palvo.signin")

namespace sign_in {

namespace {

QNetworkAccessManager *plainClient()
{
    // Kept apart from the REST layer's manager so no time limit or session state of that
    // layer applies. Owned by the application object, on the UI thread.
    static QNetworkAccessManager *manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

} // namespace

QCoro::Task<api::Result> postPlain(QString path, QJsonObject body)
{
    QNetworkRequest request{QUrl(api::url(path))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(0);
    QNetworkReply *reply = plainClient()->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    co_await reply;
    api::Result result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        api::Reply r;
        r.status = status.toInt();
        for (const auto &pair : reply->rawHeaderPairs())
            r.headers.insert(QString::fromLatin1(pair.first).toLower(), QString::fromUtf8(pair.second));
        r.body = reply->readAll();
        result.reply = std::move(r);
    } else {
        result.error = reply->errorString();
        qCDebug(lcSignIn) << "request failed:" << path << result.error;
    }
    reply->deleteLater();
    co_return result;
}

void startSession(const QString &phone, const QString &name, const QString &token)
{
    Prefs &p = prefs::freshPrefs();
    bool ok = p.setString(Store::k(QStringLiteral("phone")), phone);
    ok = prefs::freshPrefs().setString(Store::k(QStringLiteral("name")), name) && ok;
    ok = prefs::freshPrefs().setString(Store::k(QStringLiteral("token")), token) && ok;
    if (!ok)
        qCWarning(lcSignIn) << "could not store the session";
    Session::token = token;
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
    if (homeFactory())
        return homeFactory()(phone, name);
    return new ChatListPage(phone, name);
}

std::function<void(const QUrl &)> &linkOpener()
{
    static std::function<void(const QUrl &)> opener;
    return opener;
}
} // namespace

void openLink(const QUrl &url)
{
    if (linkOpener()) {
        linkOpener()(url);
        return;
    }
    if (PalvoHost *host = appHost()) {
        if (auto *launcher = static_cast<palvo::UrlLauncherFacility *>(
                host->facility(QString::fromLatin1(palvo::facility::kUrlLaunching)))) {
            if (launcher->openUrl(url))
                return;
        }
    }
    QDesktopServices::openUrl(url);
}

void setLinkOpenerForTesting(std::function<void(const QUrl &)> opener)
{
    linkOpener() = std::move(opener);
}

void openHome(QWidget *from, const QString &phone, const QString &name)
{
    tk::Navigator *nav = tk::Navigator::of(from);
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
