#include "core/api.h"

#include "core/config.h"
#include "core/json_body.h"
#include "core/prefs.h"
#include "core/request_limit.h"
#include "core/socket_service.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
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

// The given headers with the options' added over them.
api::Headers merged(api::Headers given, const api::Options &options)
{
    for (auto it = options.headers.cbegin(); it != options.headers.cend(); ++it)
        given.insert(it.key(), it.value());
    return given;
}

// Sends one request and waits for its end, bounded by the options' time and byte limits.
// The reply is aborted at a limit, never deleted while awaited, and released after the await.
QCoro::Task<api::Result> transfer(QByteArray verb, QNetworkRequest request, QByteArray body, int limitMs,
                                  qint64 maxBytes)
{
    QNetworkReply *reply = verb == "GET" ? api::network()->get(request) : api::network()->post(request, body);
    if (limitMs > 0)
        api::withTimeout(reply, limitMs);
    if (maxBytes > 0)
        api::withByteLimit(reply, maxBytes);
    co_await reply;
    // A reply refused for its size still carries its status and the part of the body
    // that came: neither is a reply.
    const bool tooLarge = api::wasOverByteLimit(reply);
    api::Result result = tooLarge ? api::Result{} : resultOf(reply);
    if (tooLarge)
        result.error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    else if (!result && limitMs > 0 && reply->error() == QNetworkReply::OperationCanceledError)
        result.error = QStringLiteral("no answer within %1 ms").arg(limitMs);
    reply->deleteLater();
    co_return result;
}

// Sends one request of the session and applies the rejected-token rule to its reply.
QCoro::Task<api::Result> send(QByteArray verb, QString path, api::Headers given, QByteArray body, api::Options options)
{
    const QString address = api::url(path);
    // A full address on another host never gets the bearer token, and that host's 401
    // says nothing about this session.
    const bool ownServer = onServerOrigin(address);
    // The token this request carries; the rule compares it with the one current when the
    // reply arrives, so a late 401 for an ended session cannot end the next one.
    const std::optional<QString> sentToken = ownServer ? Session::token : std::nullopt;
    const api::Headers headers = merged(std::move(given), options);
    const QNetworkRequest request = makeRequest(address, ownServer ? Session::headers(headers) : headers);
    api::Result result = co_await transfer(std::move(verb), request, std::move(body), options.limitMs, options.maxBytes);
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

QCoro::Task<Result> get(QString path, Options options)
{
    return send(QByteArrayLiteral("GET"), std::move(path), {}, {}, std::move(options));
}

QCoro::Task<Result> post(QString path, Headers headers, QByteArray body, Options options)
{
    return send(QByteArrayLiteral("POST"), std::move(path), std::move(headers), std::move(body), std::move(options));
}

QCoro::Task<Result> postJson(QString path, QJsonObject body, Options options)
{
    Headers headers;
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return send(QByteArrayLiteral("POST"), std::move(path), std::move(headers),
                QJsonDocument(body).toJson(QJsonDocument::Compact), std::move(options));
}

QCoro::Task<Result> postUnsigned(QString path, QByteArray body, Options options)
{
    const QNetworkRequest request = makeRequest(url(path), options.headers);
    return transfer(QByteArrayLiteral("POST"), request, std::move(body), options.limitMs, options.maxBytes);
}

QCoro::Task<Upload> uploadRaw(QByteArray bytes, QString ext, Options options)
{
    const QString path = QStringLiteral("/upload_raw?ext=") + QString::fromLatin1(QUrl::toPercentEncoding(ext));
    Headers headers;
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream"));
    const Result result = co_await post(path, std::move(headers), std::move(bytes), std::move(options));
    Upload upload;
    if (!result) {
        upload.failure = Upload::Failure::NoConnection;
        upload.error = result.error;
        co_return upload;
    }
    if (result->status != 200) {
        upload.failure = Upload::Failure::Refused;
        upload.error = ErrorReply::textOr(result->body, QString());
        co_return upload;
    }
    const auto object = json_body::objectOf(result->body);
    const QJsonValue name = object ? object->value(QStringLiteral("name")) : QJsonValue();
    if (!name.isString() || name.toString().isEmpty()) {
        // Accepted, but the answer names no file: nothing can point at the upload.
        upload.failure = Upload::Failure::NoConnection;
        co_return upload;
    }
    upload.name = name.toString();
    co_return upload;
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
        // Sent unsigned, with the remembered token as its only header: the session is
        // already over for api::post. The answer is not read.
        api::Options options;
        options.limitMs = g_logoutLimitMs;
        options.headers.insert(kAuthorization, QStringLiteral("Bearer ") + *remembered);
        co_await api::postUnsigned(QStringLiteral("/logout"), QByteArray(), std::move(options));
    }
    Store::forget();
}
