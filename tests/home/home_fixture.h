#pragma once
// What the home screen suites share: a development server with signed-in accounts, peer
// sockets that act for other people, and a record of the REST requests the client made.

#include "dev_server.h"

#include <socketio/client.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QNetworkReply;

namespace home_test {

/// A socket connected as another account, counting the events it receives.
class Peer {
public:
    Peer(const QString &baseUrl, const palvo::test::SignedIn &account);
    ~Peer();
    bool waitConnected(int timeoutMs = 5000);
    void send(const QString &to, const QString &text);
    void sendGroup(const QString &groupId, const QString &text);
    /// Texts of the "new_message" events received so far.
    QStringList received() const { return m_received; }
    sio::Client *client() const { return m_client.get(); }
    palvo::test::SignedIn account;

private:
    std::unique_ptr<sio::Client> m_client;
    QStringList m_received;
};

/// Every REST request of the client's network that finished, as "GET /path".
class RequestLog {
public:
    RequestLog();
    ~RequestLog();
    void clear() { m_lines.clear(); }
    int count(const QString &line) const { return int(m_lines.count(line)); }
    int countPrefix(const QString &prefix) const;
    QStringList lines() const { return m_lines; }

private:
    QStringList m_lines;
    QMetaObject::Connection m_connection;
};

} // namespace home_test
