#include "core/api.h"

#include "core/config.h"
#include "core/prefs.h"
#include "core/socket_service.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcApi, "palvo.api")

std::optional<QString> Session::token;
std::function<void()> Session::onUnauthorized;
bool Session::unauthorizedHandled = false;

namespace {

int g_logoutLimitMs = 5000;
const QString kAuthorization = QStringLiteral("Authorization");

QNetworkRequest makeRequest(const QString &address, const api::Headers &headers)
{
    QNetworkRequest request{QUrl(address)};
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    // Qt forwards every header, Authorization included, when it follows a redirect;
    // a request carrying the token follows only redirects to the same origin.
    if (request.hasRawHeader(kAuthorization.toUtf8()))
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

api::Result resultOf(QNetworkReply *reply)
{
    api::Result result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        result.error = reply->errorString();
        return result;
    }
    // A 4xx/5xx also sets reply->error(); it is still a reply with a readable body.
    api::Reply r;
    r.status = status.toInt();
    for (const auto &pair : reply->rawHeaderPairs())
        r.headers.insert(QString::fromLatin1(pair.first).toLower(), QString::fromUtf8(pair.second));
    r.body = reply->readAll();
    result.reply = std::move(r);
    return result;
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// Whether an address lies on the server's own origin (scheme, host and port).
bool onServerOrigin(const QString &address)
{
    const QUrl target(address);
    const QUrl server(config::serverUrl());
    return target.scheme().compare(server.scheme(), Qt::CaseInsensitive) == 0
        && target.host().compare(server.host(), Qt::CaseInsensitive) == 0 && portOf(target) == portOf(server);
}

// Sends one request and applies the rejected-token rule to its reply.
QCoro::Task<api::Result> send(QByteArray verb, QString path, api::Headers given, QByteArray body)
{
    const QString address = api::url(path);
    // A full address on another host never gets the bearer token, and that host's 401
    // says nothing about this session.
    const bool ownServer = onServerOrigin(address);
    // The token this request carries; the rule compares it with the one current when the
    // reply arrives, so a late 401 for an ended session cannot end the next one.
    const std::optional<QString> sentToken = ownServer ? Session::token : std::nullopt;
    const QNetworkRequest request = makeRequest(address, ownServer ? Session::headers(given) : given);
    QNetworkReply *reply = verb == "GET" ? api::network()->get(request) : api::network()->post(request, body);
    co_await reply;
    api::Result result = resultOf(reply);
    reply->deleteLater();
    if (ownServer && result && result->status == 401 && Session::token && sentToken == Session::token)
        Session::unauthorized();
    co_return result;
}

} // namespace

namespace api {

QString url(const QString &path)
{
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
        return path;
    return config::serverUrl() + path;
}

QNetworkAccessManager *network()
{
    // Created on first use, on the UI thread, and kept for the life of the process.
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return manager;
}

QCoro::Task<Result> get(QString path)
{
    return send(QByteArrayLiteral("GET"), std::move(path), {}, {});
}

QCoro::Task<Result> post(QString path, Headers headers, QByteArray body)
{
    return send(QByteArrayLiteral("POST"), std::move(path), std::move(headers), std::move(body));
}

QString uploadUrl(const QString &storedName)
{
    return config::serverUrl() + QStringLiteral("/uploads/") + QString::fromLatin1(QUrl::toPercentEncoding(storedName));
}

} // namespace api

std::optional<ErrorReply> ErrorReply::parse(const QByteArray &body)
{
    const auto doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    const auto error = doc.object().value(QStringLiteral("error"));
    if (!error.isString())
        return std::nullopt;
    return ErrorReply{error.toString()};
}

QString ErrorReply::textOr(const QByteArray &body, const QString &fallback)
{
    const auto reply = parse(body);
    return reply ? reply->error : fallback;
}

api::Headers Session::headers(const api::Headers &given)
{
    api::Headers result = given;
    if (!token)
        return result;
    for (auto it = result.begin(); it != result.end();) {
        if (it.key().compare(kAuthorization, Qt::CaseInsensitive) == 0)
            it = result.erase(it);
        else
            ++it;
    }
    result.insert(kAuthorization, QStringLiteral("Bearer ") + *token);
    return result;
}

void Session::unauthorized()
{
    if (unauthorizedHandled)
        return;
    unauthorizedHandled = true;
    qCInfo(lcApi) << "the server rejected the session token";
    // Started, not awaited: the reaction is a coroutine of its own.
    if (onUnauthorized)
        onUnauthorized();
}

int Session::logoutLimitMs()
{
    return g_logoutLimitMs;
}

void Session::setLogoutLimitMs(int ms)
{
    g_logoutLimitMs = ms;
}

QCoro::Task<> Session::logout()
{
    const std::optional<QString> remembered = token;
    token.reset();
    SocketService::instance()->disconnect();
    if (remembered) {
        // Sent directly, with the remembered token as its only header: the session is
        // already over for api::post.
        QNetworkRequest request = makeRequest(config::serverUrl() + QStringLiteral("/logout"),
                                              {{kAuthorization, QStringLiteral("Bearer ") + *remembered}});
        request.setTransferTimeout(g_logoutLimitMs);
        QNetworkReply *reply = api::network()->post(request, QByteArray());
        // The transfer time-out does not cover every stage of a connection, so a timer
        // bounds the whole request too. abort() finishes the reply, which resumes us.
        QTimer::singleShot(g_logoutLimitMs, reply, [reply] { reply->abort(); });
        co_await reply;
        reply->deleteLater();
    }
    Store::forget();
}
