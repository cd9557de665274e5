#include "core/request_limit.h"

#include <QNetworkReply>
#include <QTimer>

namespace api {

void withTimeout(QNetworkReply *reply, int ms)
{
    if (!reply || reply->isFinished())
        return;
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(ms);
}

} // namespace api
