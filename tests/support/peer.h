#pragma once
// "The other person" of a screen suite: another account acting through the real
// development server. It holds its token and a Socket.IO client of its own, sends over
// the socket and through REST, and records every event the server sends it.

#include "dev_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace sio {
class Client;
}

namespace palvo::test {

class Peer {
public:
    /// Signs phone in on server (the one-time-code flow) and connects; see isValid().
    Peer(DevServer &server, const QString &phone, const QString &name);
    /// An account signed in already; any token (also a refused one) is used as it is.
    Peer(const QString &baseUrl, const SignedIn &account);
    ~Peer();

    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    /// False when the sign-in failed.
    bool isValid() const { return m_account.isValid(); }
    const SignedIn &account() const { return m_account; }
    QString phone() const { return m_account.phone; }
    sio::Client *client() const { return m_client.get(); }
    bool waitConnected(int timeoutMs = 5000);

    // Over the socket ("from" is always the own number).
    void send(const QString &to, const QString &text, const std::optional<QString> &replyTo = std::nullopt);
    void sendGroup(const QString &groupId, const QString &text);
    void emitEvent(const QString &event, const QJsonObject &payload);

    // REST with the peer's token.
    HttpReply get(const QString &path, int timeoutMs = 10000) const;
    HttpReply post(const QString &path, const QJsonObject &body, int timeoutMs = 10000) const;
    HttpReply postRaw(const QString &path, const QByteArray &bytes, int timeoutMs = 30000) const;

    // What arrived, the built-in "connect", "connect_error" and "disconnect" included.
    /// The arguments of every event of that name, in arrival order.
    QList<QJsonArray> events(const QString &event) const;
    int count(const QString &event) const;
    /// The first argument of the latest event of that name, as an object ({} when none).
    QJsonObject last(const QString &event) const;
    /// Every event's name, in arrival order.
    QStringList order() const;
    /// The texts of the "new_message" events.
    QStringList received() const;
    /// Waits until at least count events of that name have arrived.
    bool waitFor(const QString &event, int count = 1, int timeoutMs = 5000) const;
    void clearEvents() { m_events.clear(); }

private:
    void connectSocket();

    QString m_baseUrl;
    SignedIn m_account;
    QObject m_context; // binds the listeners to this peer
    std::unique_ptr<sio::Client> m_client;
    QList<QPair<QString, QJsonArray>> m_events;
};

} // namespace palvo::test
