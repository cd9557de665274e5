#include "socketio/client.h"

#include "socketio/backoff.h"
#include "socketio/packet.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#ifndef QT_NO_SSL
#include <QSslError>
#endif
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace sio {

Q_LOGGING_CATEGORY(lcSocketIo, "palvo.socketio", QtInfoMsg)

namespace {

// How long a closed transport may take to flush its last frames ("41", the close frame)
// before it is deleted anyway.
constexpr int kRetireMs = 1000;

QJsonArray errorArgs(const QString &message)
{
    return QJsonArray{QJsonObject{{QStringLiteral("message"), message}}};
}

} // namespace

class Client::Impl {
public:
    // Closed: no transport (maybe a reconnection timer is pending). Opening: the WebSocket
    // is connecting or the Engine.IO open packet is awaited. Handshaking: the namespace
    // CONNECT went out, its answer is awaited. Connected: the namespace answered.
    enum class Phase { Closed, Opening, Handshaking, Connected };

    struct Listener {
        quint64 id = 0;
        QString event; // empty for a listener of every event
        QPointer<QObject> context;
        Handler handler;
        AnyHandler anyHandler;
        QMetaObject::Connection destroyedConnection;
    };

    Impl(Client *owner, Options opts) : q(owner), options(std::move(opts))
    {
        connectTimer.setSingleShot(true);
        pingTimer.setSingleShot(true);
        reconnectTimer.setSingleShot(true);
        // The back-off is a lower bound servers are tuned for; a coarse timer may fire 5% early.
        reconnectTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&connectTimer, &QTimer::timeout, q, [this] { onConnectTimeout(); });
        QObject::connect(&pingTimer, &QTimer::timeout, q, [this] { onPingTimeout(); });
        QObject::connect(&reconnectTimer, &QTimer::timeout, q, [this] { onReconnectTimer(); });
    }

    ~Impl()
    {
        // No listener is called from here: their owners may be half gone already.
        for (auto &l : listeners)
            QObject::disconnect(l.destroyedConnection);
        listeners.clear();
        acks.clear();
        // A client deleted while connected still leaves the namespace properly.
        if (phase == Phase::Connected)
            send(disconnectFrame());
        dropTransport();
    }

    Client *q;
    Options options;
    Phase phase = Phase::Closed;
    bool isDisposed = false;
    bool skipReconnect = false;
    bool autoOpenPending = false;
    int attempts = 0; // failed attempts since the last connection, drives the back-off
    QWebSocket *ws = nullptr;
    QTimer connectTimer;
    QTimer pingTimer;
    QTimer reconnectTimer;
    int heartbeatMs = 0; // pingInterval + pingTimeout of the current transport
    qint64 maxPayload = 0;
    QString socketId;
    // Frames waiting for a connection, with the acknowledgement each asks for (-1: none).
    struct Buffered {
        QString frame;
        qint64 ackId = -1;
    };
    QList<Buffered> sendBuffer;
    struct PendingAck {
        QPointer<QObject> context;
        AckHandler handler;
        std::unique_ptr<QTimer> timer;
        bool sent = false; // on the wire: a lost connection means no answer will come
    };
    std::map<qint64, PendingAck> acks;
    qint64 nextAckId = 0;
    std::vector<Listener> listeners;
    quint64 nextListenerId = 1;

    double random() const
    {
        return options.random ? options.random() : QRandomGenerator::global()->generateDouble();
    }

    // Calls every listener of `event` that exists when the call starts and still exists
    // when its turn comes (a handler may remove others). False when the client was
    // deleted by a handler; then nothing of it may be touched.
    bool dispatch(const QString &event, const QJsonArray &args)
    {
        std::vector<quint64> ids;
        for (const auto &l : listeners)
            if (l.event == event)
                ids.push_back(l.id);
        if (!isReservedEvent(event)) {
            for (const auto &l : listeners)
                if (l.anyHandler)
                    ids.push_back(l.id);
        }
        const QPointer<Client> guard(q);
        for (const auto id : ids) {
            const auto it = std::find_if(listeners.begin(), listeners.end(),
                                         [id](const Listener &l) { return l.id == id; });
            if (it == listeners.end() || !it->context)
                continue;
            // Copies: the handler may remove its own listener, which destroys the original.
            const Handler handler = it->handler;
            const AnyHandler anyHandler = it->anyHandler;
            try {
                if (anyHandler)
                    anyHandler(event, args);
                else
                    handler(args);
            } catch (const std::exception &e) {
                qCWarning(lcSocketIo) << "listener of" << event << "threw:" << e.what();
            } catch (...) {
                qCWarning(lcSocketIo) << "listener of" << event << "threw";
            }
            if (!guard)
                return false;
        }
        return true;
    }

    // Ends one waiting acknowledgement and tells its handler (when its context still
    // exists). False when the handler deleted the client.
    bool finishAck(qint64 id, Ack::Outcome outcome, const QJsonArray &args = {})
    {
        const auto it = acks.find(id);
        if (it == acks.end())
            return true;
        const QPointer<QObject> context = it->second.context;
        const AckHandler handler = std::move(it->second.handler);
        // This may run from the timer's own timeout: it goes from the event loop.
        if (QTimer *timer = it->second.timer.release()) {
            timer->stop();
            timer->deleteLater();
        }
        acks.erase(it);
        if (!context || !handler)
            return true;
        const QPointer<Client> guard(q);
        try {
            handler(Ack{outcome, args});
        } catch (const std::exception &e) {
            qCWarning(lcSocketIo) << "acknowledgement handler threw:" << e.what();
        } catch (...) {
            qCWarning(lcSocketIo) << "acknowledgement handler threw";
        }
        return bool(guard);
    }

    // Every acknowledgement matching `which` ends with outcome; false when a handler
    // deleted the client.
    bool failAcks(Ack::Outcome outcome, bool onlySent)
    {
        std::vector<qint64> ids;
        for (const auto &[id, ack] : acks)
            if (!onlySent || ack.sent)
                ids.push_back(id);
        for (const qint64 id : ids)
            if (!finishAck(id, outcome))
                return false;
        return true;
    }

    void onAckTimeout(qint64 id)
    {
        // Not answered in time: a packet still waiting for a connection is not sent late.
        sendBuffer.erase(std::remove_if(sendBuffer.begin(), sendBuffer.end(),
                                        [id](const Buffered &b) { return b.ackId == id; }),
                         sendBuffer.end());
        finishAck(id, Ack::Outcome::TimedOut);
    }

    void onAck(const Packet &packet)
    {
        if (phase != Phase::Connected || !packet.ackId)
            return;
        finishAck(*packet.ackId, Ack::Outcome::Answered, packet.data.toArray());
    }

    void removeListenerAt(std::vector<Listener>::iterator it)
    {
        QObject::disconnect(it->destroyedConnection);
        listeners.erase(it);
    }

    void send(const QString &frame)
    {
        if (!ws)
            return;
        const qsizetype bytes = maxPayload > 0 ? frame.toUtf8().size() : 0;
        if (bytes > maxPayload) {
            // The server would close the whole connection over it, losing this packet and
            // whatever follows it on the wire; dropping it keeps everything else flowing.
            qCWarning(lcSocketIo) << "dropped a packet of" << bytes << "bytes, above the server's limit of"
                                  << maxPayload;
            return;
        }
        ws->sendTextMessage(frame);
    }

    // Detaches the current transport and lets it close in the background: a closing
    // QWebSocket deleted at once would drop frames still in its write buffer ("41", the
    // close frame). It becomes the application's child, so it outlives a client deleted
    // right after dispose() yet not the application; nothing of ours is connected to it.
    void dropTransport()
    {
        connectTimer.stop();
        pingTimer.stop();
        if (!ws)
            return;
        QWebSocket *old = ws;
        ws = nullptr;
        QObject::disconnect(old, nullptr, q, nullptr);
        QObject *app = QCoreApplication::instance();
        old->setParent(app && app->thread() == old->thread() ? app : nullptr);
        QObject::connect(old, &QWebSocket::disconnected, old, &QObject::deleteLater);
        QTimer::singleShot(kRetireMs, old, &QObject::deleteLater);
        old->close();
    }

    void openTransport()
    {
        const QUrl url = engineUrl(options.url, options.path);
        phase = Phase::Opening;
        ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, q);
        QWebSocket *socket = ws;
        QObject::connect(socket, &QWebSocket::textMessageReceived, q, [this, socket](const QString &frame) {
            if (socket == ws)
                onFrame(frame);
        });
#ifndef QT_NO_SSL
        QObject::connect(socket, &QWebSocket::sslErrors, q, [](const QList<QSslError> &errors) {
            // Not ignored: the attempt fails and the back-off retries.
            for (const auto &e : errors)
                qCWarning(lcSocketIo) << "TLS error:" << e.errorString();
        });
#endif
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, q,
                         [](const QByteArray &) { qCDebug(lcSocketIo) << "ignored a binary frame"; });
        QObject::connect(socket, &QWebSocket::disconnected, q, [this, socket] {
            if (socket == ws)
                onTransportLost(QStringLiteral("transport close"), QStringLiteral("websocket error"));
        });
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), q,
                         [this, socket](QAbstractSocket::SocketError error) {
                             if (socket != ws)
                                 return;
                             qCInfo(lcSocketIo) << "transport error:" << socket->errorString();
                             // A peer that went away without a close frame has still closed.
                             const bool closed = error == QAbstractSocket::RemoteHostClosedError;
                             onTransportLost(closed ? QStringLiteral("transport close")
                                                    : QStringLiteral("transport error"),
                                             QStringLiteral("websocket error"));
                         });
        if (options.timeoutMs > 0)
            connectTimer.start(options.timeoutMs);
        if (!url.isValid() || url.isEmpty()) {
            qCWarning(lcSocketIo) << "not a usable server address:" << options.url;
            // Reported from the event loop, like every other failure of an attempt.
            QTimer::singleShot(0, socket, [this, socket] {
                if (socket == ws)
                    onTransportLost(QStringLiteral("transport error"), QStringLiteral("invalid url"));
            });
            return;
        }
        qCDebug(lcSocketIo) << "opening" << url.toString();
        socket->open(url);
    }

    void onFrame(const QString &frame)
    {
        const auto packet = parseEnginePacket(frame);
        if (!packet) {
            qCWarning(lcSocketIo) << "unreadable frame";
            return;
        }
        // Until the open packet there is no heartbeat and no session to speak in.
        if (phase == Phase::Opening && packet->type != EnginePacketType::Open)
            return;
        switch (packet->type) {
        case EnginePacketType::Open: onEngineOpen(packet->data); break;
        case EnginePacketType::Ping:
            send(pongFrame());
            pingTimer.start(heartbeatMs);
            break;
        case EnginePacketType::Close:
            onTransportLost(QStringLiteral("transport close"), QStringLiteral("transport close"));
            break;
        case EnginePacketType::Message: onMessage(packet->data); break;
        case EnginePacketType::Pong:
        case EnginePacketType::Upgrade:
        case EnginePacketType::Noop: break;
        }
    }

    void onEngineOpen(const QString &json)
    {
        if (phase != Phase::Opening)
            return;
        const auto info = parseOpen(json);
        if (!info) {
            onTransportLost(QStringLiteral("parse error"), QStringLiteral("parse error"));
            return;
        }
        heartbeatMs = int(std::min<qint64>(qint64(info->pingIntervalMs) + info->pingTimeoutMs,
                                           std::numeric_limits<int>::max()));
        maxPayload = info->maxPayload;
        pingTimer.start(heartbeatMs);
        phase = Phase::Handshaking;
        // The same payload on every attempt; it holds the token, so it is never logged.
        send(connectFrame(options.auth));
    }

    void onMessage(const QString &text)
    {
        const auto packet = parsePacket(text);
        if (!packet) {
            qCWarning(lcSocketIo) << "unreadable packet";
            return;
        }
        if (packet->nsp != u"/")
            return;
        switch (packet->type) {
        case PacketType::Connect: onNamespaceConnect(packet->data.toObject()); break;
        case PacketType::ConnectError: onConnectError(packet->data.toObject()); break;
        case PacketType::Disconnect: onServerDisconnect(); break;
        case PacketType::Event: onEvent(packet->data.toArray()); break;
        case PacketType::Ack: onAck(*packet); break;
        case PacketType::BinaryEvent:
        case PacketType::BinaryAck:
            qCDebug(lcSocketIo) << "ignored packet of type" << int(packet->type);
            break;
        }
    }

    void onNamespaceConnect(const QJsonObject &data)
    {
        if (phase != Phase::Handshaking)
            return;
        connectTimer.stop();
        phase = Phase::Connected;
        attempts = 0;
        socketId = data.value(u"sid").toString();
        qCInfo(lcSocketIo) << "connected";
        // Buffered packets go out before "connect" listeners run, so anything they emit
        // comes after what was waiting.
        const QList<Buffered> buffered = std::exchange(sendBuffer, {});
        for (const auto &b : buffered) {
            send(b.frame);
            if (const auto it = acks.find(b.ackId); it != acks.end())
                it->second.sent = true;
        }
        const QPointer<Client> guard(q);
        emit q->connectedChanged(true);
        if (!guard || isDisposed)
            return;
        dispatch(QStringLiteral("connect"), {});
    }

    void onConnectError(const QJsonObject &error)
    {
        if (phase != Phase::Handshaking)
            return;
        qCInfo(lcSocketIo) << "connection refused:" << error.value(u"message").toString();
        // The server keeps the transport open after refusing; it is ours to close. Unless
        // refusals are retried, one is final: the same payload would be refused again.
        skipReconnect = !options.retryRefusals;
        dropTransport();
        phase = Phase::Closed;
        if (!dispatch(QStringLiteral("connect_error"), QJsonArray{error}))
            return;
        // A listener may have closed, reopened or disposed the client.
        if (phase == Phase::Closed)
            scheduleReconnect();
    }

    void onServerDisconnect()
    {
        const bool wasConnected = phase == Phase::Connected;
        skipReconnect = !options.retryRefusals;
        dropTransport();
        phase = Phase::Closed;
        qCInfo(lcSocketIo) << "disconnected by the server";
        if (wasConnected && !lose(QStringLiteral("io server disconnect")))
            return;
        if (phase == Phase::Closed)
            scheduleReconnect();
    }

    void onEvent(QJsonArray args)
    {
        if (phase != Phase::Connected)
            return;
        const QString event = args.takeAt(0).toString();
        if (isReservedEvent(event)) {
            qCWarning(lcSocketIo) << "ignored a server event named" << event;
            return;
        }
        dispatch(event, args);
    }

    void onConnectTimeout()
    {
        if (phase == Phase::Opening || phase == Phase::Handshaking)
            onTransportLost(QStringLiteral("timeout"), QStringLiteral("timeout"));
    }

    void onPingTimeout()
    {
        if (phase != Phase::Closed)
            onTransportLost(QStringLiteral("ping timeout"), QStringLiteral("ping timeout"));
    }

    // Clears the connected state and tells the listeners; false when a handler deleted us.
    bool lose(const QString &reason)
    {
        socketId.clear();
        // What went out on this connection will not be answered any more.
        if (!failAcks(Ack::Outcome::Lost, true))
            return false;
        const QPointer<Client> guard(q);
        emit q->connectedChanged(false);
        if (!guard)
            return false;
        return dispatch(QStringLiteral("disconnect"), QJsonArray{reason});
    }

    // The transport went away: an attempt failed (before the namespace connected) or a
    // connection was lost. Either way reconnection follows unless stopped meanwhile.
    void onTransportLost(const QString &reason, const QString &attemptError)
    {
        const Phase was = phase;
        if (was == Phase::Closed)
            return;
        dropTransport();
        phase = Phase::Closed;
        const QPointer<Client> guard(q);
        if (was == Phase::Connected) {
            qCInfo(lcSocketIo) << "connection lost:" << reason;
            if (!lose(reason))
                return;
        } else {
            qCInfo(lcSocketIo) << "connection attempt failed:" << attemptError;
            if (!dispatch(QStringLiteral("connect_error"), errorArgs(attemptError)))
                return;
        }
        // A handler may have closed, reopened or disposed the client.
        if (guard && phase == Phase::Closed)
            scheduleReconnect();
    }

    void scheduleReconnect()
    {
        if (!options.reconnection || skipReconnect || isDisposed || reconnectTimer.isActive())
            return;
        if (options.reconnectionAttempts >= 0 && attempts >= options.reconnectionAttempts) {
            qCInfo(lcSocketIo) << "giving up after" << attempts << "reconnection attempts";
            attempts = 0;
            return;
        }
        const int delay =
            backoffDelayMs(attempts, options.reconnectionDelayMs, options.reconnectionDelayMaxMs,
                           options.randomizationFactor, random());
        ++attempts;
        qCDebug(lcSocketIo) << "reconnection attempt" << attempts << "in" << delay << "ms";
        reconnectTimer.start(delay);
        emit q->reconnectScheduled(attempts, delay);
    }

    void onReconnectTimer()
    {
        if (skipReconnect || isDisposed || phase != Phase::Closed)
            return;
        openTransport();
    }

    // Ends the connection or attempt from our side; "disconnect" only when connected.
    // Returns whether a connection was ended (its listeners are still to be told).
    bool shutDown()
    {
        autoOpenPending = false;
        skipReconnect = true;
        reconnectTimer.stop();
        attempts = 0;
        const bool wasConnected = phase == Phase::Connected;
        if (wasConnected)
            send(disconnectFrame());
        dropTransport();
        phase = Phase::Closed;
        return wasConnected;
    }
};

Client::Client(Options options, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>(this, std::move(options)))
{
    if (d->options.autoConnect) {
        // From the event loop, so the creator can add its listeners first.
        d->autoOpenPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (d->autoOpenPending)
                    open();
            },
            Qt::QueuedConnection);
    }
}

Client::~Client() = default;

quint64 Client::on(const QString &event, QObject *context, Handler handler)
{
    if (d->isDisposed || !context || !handler) {
        if (!context)
            qCWarning(lcSocketIo) << "a listener of" << event << "without a context was not added";
        return 0;
    }
    const quint64 id = d->nextListenerId++;
    Impl::Listener listener;
    listener.id = id;
    listener.event = event;
    listener.context = context;
    listener.handler = std::move(handler);
    listener.destroyedConnection = connect(context, &QObject::destroyed, this, [this, id] { off(id); });
    d->listeners.push_back(std::move(listener));
    return id;
}

quint64 Client::onAny(QObject *context, AnyHandler handler)
{
    if (d->isDisposed || !context || !handler) {
        if (!context)
            qCWarning(lcSocketIo) << "a listener of every event without a context was not added";
        return 0;
    }
    const quint64 id = d->nextListenerId++;
    Impl::Listener listener;
    listener.id = id;
    listener.context = context;
    listener.anyHandler = std::move(handler);
    listener.destroyedConnection = connect(context, &QObject::destroyed, this, [this, id] { off(id); });
    d->listeners.push_back(std::move(listener));
    return id;
}

void Client::off(quint64 listenerId)
{
    const auto it = std::find_if(d->listeners.begin(), d->listeners.end(),
                                 [listenerId](const Impl::Listener &l) { return l.id == listenerId; });
    if (it != d->listeners.end())
        d->removeListenerAt(it);
}

void Client::off(const QString &event)
{
    for (auto it = d->listeners.begin(); it != d->listeners.end();) {
        if (it->event == event && !it->anyHandler) {
            QObject::disconnect(it->destroyedConnection);
            it = d->listeners.erase(it);
        } else {
            ++it;
        }
    }
}

void Client::offAll()
{
    for (auto &l : d->listeners)
        QObject::disconnect(l.destroyedConnection);
    d->listeners.clear();
}

void Client::emitEvent(const QString &event, const QJsonArray &args)
{
    if (d->isDisposed)
        return;
    if (isReservedEvent(event)) {
        qCWarning(lcSocketIo) << "not sent: " << event << "is a reserved event name";
        return;
    }
    const QString frame = eventFrame(event, args);
    if (d->phase == Impl::Phase::Connected)
        d->send(frame);
    else
        d->sendBuffer.append({frame, -1});
}

void Client::emitWithAck(const QString &event, const QJsonArray &args, QObject *context, int timeoutMs,
                         AckHandler handler)
{
    if (!context || !handler)
        return;
    if (d->isDisposed || isReservedEvent(event)) {
        if (!d->isDisposed)
            qCWarning(lcSocketIo) << "not sent: " << event << "is a reserved event name";
        const auto outcome = d->isDisposed ? Ack::Outcome::Disposed : Ack::Outcome::Lost;
        QTimer::singleShot(0, context, [handler = std::move(handler), outcome] { handler(Ack{outcome, {}}); });
        return;
    }
    const qint64 id = d->nextAckId++;
    Impl::PendingAck pending;
    pending.context = context;
    pending.handler = std::move(handler);
    if (timeoutMs > 0) {
        pending.timer = std::make_unique<QTimer>();
        pending.timer->setSingleShot(true);
        connect(pending.timer.get(), &QTimer::timeout, this, [this, id] { d->onAckTimeout(id); });
        pending.timer->start(timeoutMs);
    }
    const QString frame = eventFrame(event, args, id);
    pending.sent = d->phase == Impl::Phase::Connected;
    d->acks.emplace(id, std::move(pending));
    if (d->phase == Impl::Phase::Connected)
        d->send(frame);
    else
        d->sendBuffer.append({frame, id});
}

void Client::open()
{
    if (d->isDisposed)
        return;
    d->autoOpenPending = false;
    if (d->phase != Impl::Phase::Closed || d->reconnectTimer.isActive())
        return;
    d->skipReconnect = false;
    d->openTransport();
}

void Client::close()
{
    if (d->isDisposed)
        return;
    if (d->shutDown()) {
        qCInfo(lcSocketIo) << "closed";
        d->lose(QStringLiteral("io client disconnect"));
    }
}

void Client::dispose()
{
    if (d->isDisposed)
        return;
    // Marked first: whatever the "disconnect" listeners do, nothing is sent or received
    // any more, and a nested dispose() is a no-op.
    d->isDisposed = true;
    const bool wasConnected = d->shutDown();
    d->sendBuffer.clear();
    qCInfo(lcSocketIo) << "disposed";
    const QPointer<Client> guard(this);
    if (!d->failAcks(Ack::Outcome::Disposed, false))
        return;
    if (wasConnected) {
        d->socketId.clear();
        emit connectedChanged(false);
        if (!guard)
            return;
    }
    if (!d->dispatch(QStringLiteral("disconnect"), QJsonArray{QStringLiteral("io client disconnect")}))
        return;
    offAll();
}

bool Client::connected() const
{
    return d->phase == Impl::Phase::Connected;
}

bool Client::disposed() const
{
    return d->isDisposed;
}

QString Client::id() const
{
    return d->socketId;
}

const Options &Client::options() const
{
    return d->options;
}

} // namespace sio
