/*
 * Reads the status items out of a user's entry and fetches one user's entry from the server as a
 * coroutine.
 */
#include "core/status_records.h"

#include "core/api.h"
#include "core/json_body.h"

#include <QJsonArray>
#include <QUrl>

#include <algorithm>

namespace status_records {

QList<QJsonObject> itemsOf(const QJsonObject &entry)
{
    QList<QJsonObject> out;
    for (const QJsonValue &item : entry.value(QStringLiteral("items")).toArray()) {
        if (item.isObject())
            out.append(item.toObject());
    }
    return out;
}

QList<QJsonObject> itemsOf(const std::optional<QJsonObject> &entry)
{
    // A missing entry gives the same empty list as an entry without items.
    return entry ? itemsOf(*entry) : QList<QJsonObject>{};
}

bool hasUnseen(const QList<QJsonObject> &items)
{
    // An absent "seen", false or any other non-true value counts as unseen, and an empty list
    // gives false.
    return std::any_of(items.cbegin(), items.cend(),
                       [](const QJsonObject &item) { return item.value(QStringLiteral("seen")) != QJsonValue(true); });
}

QCoro::Task<std::optional<QJsonObject>> fetchStatusUser(QString phone)
{
    // The number goes into the path as one segment: a "/" or "?" in it cannot reach
    // another route.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(phone));
    const api::Result reply = co_await api::get(QStringLiteral("/status/user/") + segment);
    // A failed request and any status other than 200 both end in nothing.
    if (!reply || reply->status != 200)
        co_return std::nullopt;
    co_return json_body::objectOf(reply->body);
}

} // namespace status_records
