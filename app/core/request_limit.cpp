/*
 * Puts limits on one network reply: a single-shot timer owned by the reply aborts it after a fixed
 * time, and checks on the declared length and on download progress abort it once its body passes a
 * byte count. That abort marks the reply with a dynamic property, which wasOverByteLimit reads
 * later.
 */
#include "core/request_limit.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

Q_LOGGING_CATEGORY(lcRequestLimit, "palvo.api.limit")

namespace {
constexpr const char *kOverLimit = "palvoOverByteLimit";
}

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

void withByteLimit(QNetworkReply *reply, qint64 bytes)
{
    // A zero or negative byte count means no limit at all.
    if (!reply || reply->isFinished() || bytes <= 0)
        return;
    const auto refuseIfOver = [reply, bytes](qint64 size) {
        if (size > bytes && reply->isRunning()) {
            qCInfo(lcRequestLimit) << "reply refused: larger than" << bytes << "bytes";
            reply->setProperty(kOverLimit, true);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuseIfOver] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            refuseIfOver(length.toLongLong());
    });
    // With qMax a known total refuses early: limit 4000, total 5000, received 100 gives 5000 and
    // aborts, while an unknown total (-1) leaves received to decide.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [refuseIfOver](qint64 received, qint64 total) { refuseIfOver(qMax(received, total)); });
}

bool wasOverByteLimit(const QNetworkReply *reply)
{
    return reply && reply->property(kOverLimit).toBool();
}

} // namespace api
