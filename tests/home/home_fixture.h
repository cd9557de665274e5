#pragma once
// What the home screen suites share: a development server with signed-in accounts, peers
// that act for other people, and a record of the REST requests the client made.

#include "dev_server.h"
#include "peer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QNetworkReply;

namespace home_test {

/// Another account acting through the development server.
using palvo::test::Peer;

/// Every REST request of the client's network that finished, as "GET /path".
class RequestLog {
public:
    RequestLog();
    ~RequestLog();
    void clear() { m_lines.clear(); }
    int count(const QString &line) const { return int(m_lines.count(line)); }
    int countPrefix(const QString &prefix) const;
    QStringList lines() const { return m_lines; }
    /// Runs the event loop until no request has finished for quietMs (at most timeoutMs),
    /// then forgets what finished: reloads an earlier event asked for are over, so what is
    /// counted next is what the case does.
    bool settle(int quietMs = 400, int timeoutMs = 10000);

private:
    QStringList m_lines;
    QMetaObject::Connection m_connection;
};

} // namespace home_test
