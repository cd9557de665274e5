/*
 * Logs each finished request of the app's shared network manager as a verb and a URL path, and
 * lets a test wait until that traffic goes quiet before it counts lines. The constructor makes the
 * connection and the destructor cuts it, because the lambda captures this and must not run after
 * the log is gone. settle and clear empty the log, so counts cover only what happened since the
 * last call.
 */
#include "home_fixture.h"

#include "core/api.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace home_test {

RequestLog::RequestLog()
{
    m_connection =
        QObject::connect(api::network(), &QNetworkAccessManager::finished, [this](QNetworkReply *reply) {
            // Only POST is told apart; every other operation is logged as GET.
            const QString verb = reply->operation() == QNetworkAccessManager::PostOperation
                                     ? QStringLiteral("POST")
                                     : QStringLiteral("GET");
            // Only the URL path is kept, so requests that differ only in their query string count
            // as the same line.
            m_lines.append(verb + QLatin1Char(' ') + reply->request().url().path());
        });
}

RequestLog::~RequestLog()
{
    QObject::disconnect(m_connection);
}

bool RequestLog::settle(int quietMs, int timeoutMs)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    qsizetype seen = m_lines.size();
    // Each 20 ms wait lets replies finish. Any new line restarts the quiet timer, so with quietMs
    // 400 the loop ends only after 400 ms in a row without a new request. If timeoutMs runs out
    // first, it returns false and keeps the lines.
    while (quiet.elapsed() < quietMs) {
        if (total.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
        if (m_lines.size() != seen) {
            seen = m_lines.size();
            quiet.restart();
        }
    }
    // The log is emptied only on success, so after a timeout the lines can still be read.
    m_lines.clear();
    return true;
}

int RequestLog::countPrefix(const QString &prefix) const
{
    int n = 0;
    for (const auto &line : m_lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

} // namespace home_test
