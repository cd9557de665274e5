#include "home_fixture.h"

#include "core/api.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace home_test {

RequestLog::RequestLog()
{
    m_connection =
        QObject::connect(api::network(), &QNetworkAccessManager::finished, [this](QNetworkReply *reply) {
            const QString verb = reply->operation() == QNetworkAccessManager::PostOperation
                                     ? QStringLiteral("POST")
                                     : QStringLiteral("GET");
            m_lines.append(verb + QLatin1Char(' ') + reply->request().url().path());
        });
}

RequestLog::~RequestLog()
{
    QObject::disconnect(m_connection);
}

int RequestLog::countPrefix(const QString &prefix) const
{
    int n = 0;
    for (const auto &line : m_lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

} // namespace home_test
