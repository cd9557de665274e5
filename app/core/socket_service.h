#pragma once
// The one Socket.IO connection of the signed-in account. Screens add their own listeners
// to socket() (bound to themselves as context) and remove exactly theirs.
//
// Lifetime: a socket that is disposed (forced log-out, rejected token) stays current
// until the next connect() replaces it, so pointers to it stay valid; it sends and
// receives nothing. Replaced and disconnected sockets are freed with deleteLater() on
// the next connect(), never while one of their own handlers runs. Hold it in a QPointer.

#include <socketio/client.h>

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class SocketService : public QObject {
    Q_OBJECT
public:
    static SocketService *instance();

    /// The current socket (possibly disposed), or nullptr.
    sio::Client *socket() const { return m_socket; }
    /// Run with every new socket (the call services register their events on it).
    std::function<void(sio::Client *)> onConnected;

    /// Replaces the socket with a new one for config::serverUrl() carrying token.
    void connect(const QString &token);
    /// Disposes the socket and makes socket() absent.
    void disconnect();
    /// Disposes the socket but keeps it as socket() (forced log-out).
    void dispose();

    /// Whether an emit now reaches the server: a socket that is connected and not disposed.
    bool canSend() const;

    /// The socket of the signed-in account has not been connected for kLostAfterMs: screens
    /// show "Connecting…" and presence as unknown. False again the moment it connects.
    bool connectionLost() const { return m_lost; }
    static constexpr int kLostAfterMs = 2000;

    // The outgoing chat events. Each is handed only to a connected socket (nothing is
    // queued for a later connection) and returns whether it was; false means not sent.
    bool sendMessage(const QString &from, const QString &to, const QString &text,
                     const std::optional<QString> &replyTo = std::nullopt);
    bool sendGroupMessage(const QString &from, const QString &groupId, const QString &text,
                          const std::optional<QString> &replyTo = std::nullopt);
    bool sendTyping(const QString &from, const QString &to);

    /// A message that asks the server for an acknowledgement (the outbox sends these).
    struct Outgoing {
        QString from;
        QString to; ///< the peer's phone, or the group's id
        bool group = false;
        QString text;
        std::optional<QString> replyTo;
        QString cid;
    };
    /// Emits "send_message" or "send_group_message" with "cid", asking for an
    /// acknowledgement. handler runs once, unless context goes first: with the answer's
    /// first argument ({"ok": record} or {"error": text}), or with nothing when none came
    /// within timeoutMs or the connection went first. False, and handler never runs, when
    /// no connected socket took it.
    bool sendConfirmed(const Outgoing &message, QObject *context, int timeoutMs,
                       std::function<void(const std::optional<QJsonObject> &answer)> handler);

    /// Seam for tests: adjusts the client options (e.g. shorter reconnection delays).
    void setOptionsHookForTesting(std::function<void(sio::Options &)> hook);

signals:
    void connectionLostChanged(bool lost);
    /// The current socket connected; again is true when a socket of this session had been
    /// connected before (a reconnection): what came meanwhile is to be loaded again.
    void connected(bool again);

private:
    explicit SocketService(QObject *parent = nullptr);
    void retire(sio::Client *socket);
    void installHandlers(sio::Client *socket, const QString &token);
    void setLost(bool lost);
    void onConnectedChanged(sio::Client *socket, bool up);

    QPointer<sio::Client> m_socket;
    QList<QPointer<sio::Client>> m_retired;
    std::function<void(sio::Options &)> m_optionsHook;
    QTimer m_lostTimer;
    bool m_lost = false;
    bool m_everConnected = false; // a socket of this session was connected once
};
