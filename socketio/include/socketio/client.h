#pragma once
// A Socket.IO 5 client (Engine.IO 4, WebSocket transport only) over QWebSocket.
// Everything runs on the thread that owns the client (the UI thread); no threads of its own.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace sio {

struct Options {
    QString url; // base address, e.g. "http://127.0.0.1:3000"
    QString path = QStringLiteral("/socket.io");
    QJsonObject auth; // sent with every namespace connect, reconnections included
    bool autoConnect = true;
    bool reconnection = true;
    int reconnectionAttempts = -1; // -1: no limit
    int reconnectionDelayMs = 1000;
    int reconnectionDelayMaxMs = 5000;
    double randomizationFactor = 0.5;
    int timeoutMs = 20000;          // connection time-out: opening until the namespace answers; 0: none
    /// Off (as the reference client): a refusal by the server ("44") or a disconnect it
    /// sends ends reconnection. On: both are retried with the back-off like any other
    /// failure, with the same auth; the owner ends it (close() or dispose(), e.g. from a
    /// "connect_error" listener that recognises a refusal it cannot recover from).
    bool retryRefusals = false;
    std::function<double()> random; // [0, 1); empty = QRandomGenerator
};

/// Built-in events delivered to listeners:
///  "connect"        (no arguments)
///  "connect_error"  ([{"message": text, ...}])
///  "disconnect"     ([reason]), e.g. "io server disconnect", "io client disconnect",
///                   "transport close", "ping timeout"
/// "connect_error" comes for every failed attempt (the server's refusal, a transport error,
/// the connection time-out) before the namespace connected; "disconnect" only follows a
/// "connect", except the one dispose() always delivers.
/// A refusal by the server ("44", e.g. its auth middleware) stops reconnection, as does a
/// server-side disconnect, unless Options::retryRefusals is set; every other failure or
/// loss reconnects with the back-off.
/// Listeners may add or remove listeners, close, open or dispose the client from inside a
/// handler; the client must not be deleted from a handler (use deleteLater()).
/// What became of an emit that asked for an acknowledgement.
struct Ack {
    enum class Outcome {
        Answered, ///< the server answered; args holds its arguments
        TimedOut, ///< no answer within the time limit
        Lost,     ///< the connection went after the event was sent: no answer will come
        Disposed, ///< the client was disposed first
    };
    Outcome outcome = Outcome::Answered;
    QJsonArray args;
    bool answered() const { return outcome == Outcome::Answered; }
};

class Client : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QJsonArray &args)>;
    using AckHandler = std::function<void(const Ack &ack)>;
    using AnyHandler = std::function<void(const QString &event, const QJsonArray &args)>;

    explicit Client(Options options, QObject *parent = nullptr);
    ~Client() override;

    /// Adds a listener; it goes away with its context (which may not be null: then nothing
    /// is added and 0 is returned, as after dispose()). Ids are never 0 and never reused.
    quint64 on(const QString &event, QObject *context, Handler handler);
    /// A listener of every event the server sends (not the built-in ones), after the
    /// listeners of that event; removed with off(id), offAll() or its context.
    quint64 onAny(QObject *context, AnyHandler handler);
    void off(quint64 listenerId);
    void off(const QString &event);
    void offAll();

    /// Emits an event with its arguments. While the connection is down the packet is
    /// buffered and sent in order once connected; after dispose() it is dropped.
    void emitEvent(const QString &event, const QJsonArray &args = {});
    void emitEvent(const QString &event, const QJsonValue &payload) { emitEvent(event, QJsonArray{payload}); }
    /// Emits an event that asks the server for an acknowledgement. handler runs exactly
    /// once unless context goes first: with the answer, or without
    /// one when timeoutMs passed (a packet still buffered is then not sent at all), when
    /// the connection was lost after the packet went out (a buffered one waits for the next
    /// connection), or when the client is disposed. timeoutMs <= 0: no time limit. Deleting
    /// the client drops the handlers without a call.
    void emitWithAck(const QString &event, const QJsonArray &args, QObject *context, int timeoutMs,
                     AckHandler handler);

    /// Starts connecting (automatic unless Options::autoConnect is false).
    void open();
    /// Closes the connection and stops reconnecting; open() may start again.
    void close();
    /// A final state, not a deletion: closes, stops reconnecting, delivers "disconnect"
    /// once to its listeners, drops them, and from then on sends and receives nothing.
    /// The owner deletes the object later (deleteLater()).
    void dispose();

    bool connected() const;
    bool disposed() const;
    /// The Socket.IO session id while connected.
    QString id() const;
    const Options &options() const;

signals:
    void connectedChanged(bool connected);
    /// A reconnection attempt (1 for the first after a loss) is due in delayMs.
    void reconnectScheduled(int attempt, int delayMs);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace sio
