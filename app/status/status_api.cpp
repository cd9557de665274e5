/*
 * Turns the status endpoints of the api layer into small typed calls. Paths for one post
 * percent-encode its id. Post bodies come from status_logic::orderedJson, so keys keep the order
 * they are written in. Each call folds the api Result into a bool, a stored name or an array.
 * markSeen starts its request without waiting for it.
 */
#include "status/status_api.h"

#include "core/api.h"
#include "status/status_logic.h"

#include <QJsonDocument>
#include <QUrl>

namespace status_api {

namespace {

QString idPath(const QString &id, const QString &action)
{
    // Percent-encoding stops a slash or question mark in an id from changing the path: id "a/b"
    // gives "/status/a%2Fb/seen".
    return QStringLiteral("/status/") + QString::fromLatin1(QUrl::toPercentEncoding(id)) + QLatin1Char('/') + action;
}

// Outside the coroutine: braced temporaries inside one trip GCC 12.
QCoro::Task<api::Result> sendJson(const QByteArray &body)
{
    api::Headers headers;
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return api::post(QStringLiteral("/status"), headers, body);
}

QCoro::Task<> fireSeen(QString id)
{
    co_await api::post(idPath(id, QStringLiteral("seen")));
}

} // namespace

QCoro::Task<bool> postStatus(QByteArray body)
{
    const api::Result reply = co_await sendJson(body);
    // A missing reply and any status other than 200 both give false.
    co_return reply && reply->status == 200;
}

QByteArray mediaBody(const QString &kind, const QString &storedName, const QString &caption)
{
    return status_logic::orderedJson(
        {{QStringLiteral("kind"), kind}, {QStringLiteral("content"), storedName}, {QStringLiteral("caption"), caption}});
}

QByteArray textBody(const QString &text, const QString &bg, const QString &style)
{
    return status_logic::orderedJson({{QStringLiteral("kind"), QStringLiteral("text")},
                                      {QStringLiteral("content"), text},
                                      {QStringLiteral("bg"), bg},
                                      {QStringLiteral("style"), style}});
}

QCoro::Task<std::optional<QString>> uploadStatus(QByteArray bytes, QString ext)
{
    // The upload outcome decides the result: a failed upload gives nullopt; otherwise the server's
    // stored name is returned for the post body.
    const api::Upload up = co_await api::uploadRaw(std::move(bytes), std::move(ext));
    if (!up)
        co_return std::nullopt;
    co_return up.name;
}

void markSeen(const QString &id)
{
    // The task is started and not awaited, so markSeen returns while the request is still on its
    // way.
    fireSeen(id);
}

QCoro::Task<QJsonArray> viewers(QString id)
{
    const api::Result reply = co_await api::get(idPath(id, QStringLiteral("viewers")));
    if (!reply || reply->status != 200)
        co_return QJsonArray{};
    // QJsonDocument::array() gives an empty array when the body is not a JSON array.
    co_return QJsonDocument::fromJson(reply->body).array();
}

QCoro::Task<bool> remove(QString id)
{
    const api::Result reply = co_await api::post(idPath(id, QStringLiteral("delete")));
    // Any reply counts as success, whatever its status.
    co_return bool(reply);
}

} // namespace status_api
