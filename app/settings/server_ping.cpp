#include "settings/server_ping.h"

#include "core/api.h"
#include "core/request_limit.h"
#include "settings/server_settings_logic.h"

#include <QCoroNetworkReply>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

Q_LOGGING_CATEGORY(lcPing, "palvo.settings.ping")

namespace {
int g_limitMs = 6000;
} // namespace

namespace server_ping {

int limitMs()
{
    return g_limitMs;
}

void setLimitMs(int ms)
{
    g_limitMs = ms;
}

QCoro::Task<bool> check(QString address)
{
    // Built here, not through api::get: no Authorization header, and no rejected-token
    // rule (a 401 is exactly what a server of ours answers).
    QNetworkRequest request{QUrl(address + QStringLiteral("/ping"))};
    request.setTransferTimeout(0);
    // The one manager of the process; the reply is released with deleteLater() after
    // the await, never deleted while awaited.
    QNetworkReply *reply = api::network()->get(request);
    api::withTimeout(reply, g_limitMs);
    co_await reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = status.isValid() ? reply->readAll() : QByteArray();
    if (!status.isValid())
        qCDebug(lcPing) << "no answer from" << address << reply->errorString();
    reply->deleteLater();
    co_return server_settings::isReachable(status.isValid() ? status.toInt() : 0, body);
}

} // namespace server_ping
