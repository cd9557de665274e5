#include "core/socket_service.h"

#include "core/api.h"
#include "core/config.h"
#include "core/json_body.h"
#include "core/prefs.h"
#include "core/push_service.h"
#include "core/socket_events.h"
#include "core/sound_service.h"

#include <socketio/client.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcSocket, "palvo.socket")

namespace {

QString ev(const char *name)
{
    return QString::fromLatin1(name);
}

// The error of "connect_error" as text: its message, or the whole value.
QString errorText(const QJsonArray &args)
{
    if (args.isEmpty())
        return {};
    const auto first = args.first();
    if (first.isObject()) {
        const auto object = first.toObject();
        const auto message = object.value(QStringLiteral("message"));
        const QString whole = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        return message.isString() ? message.toString() + QLatin1Char(' ') + whole : whole;
    }
    if (first.isArray())
        return QString::fromUtf8(QJsonDocument(first.toArray()).toJson(QJsonDocument::Compact));
    return json_body::asText(first);
}

// A present, non-null key of an object payload.
std::optional<QJsonValue> field(const QJsonArray &args, const QString &key)
{
    if (args.isEmpty() || !args.first().isObject())
        return std::nullopt;
    const auto value = args.first().toObject().value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

} // namespace

SocketService::SocketService(QObject *parent)
    : QObject(parent)
{
    m_lostTimer.setSingleShot(true);
    m_lostTimer.setInterval(kLostAfterMs);
    QObject::connect(&m_lostTimer, &QTimer::timeout, this, [this] {
        // A socket disposed meanwhile (forced log-out) is not connecting.
        if (m_socket && !m_socket->disposed() && !m_socket->connected())
            setLost(true);
    });
}

void SocketService::setLost(bool lost)
{
    if (!lost)
        m_lostTimer.stop();
    if (m_lost == lost)
        return;
    m_lost = lost;
    emit connectionLostChanged(lost);
}

void SocketService::onConnectedChanged(sio::Client *socket, bool up)
{
    if (socket != m_socket || socket->disposed())
        return;
    if (up)
        setLost(false);
    else if (!m_lost && !m_lostTimer.isActive())
        m_lostTimer.start();
}

SocketService *SocketService::instance()
{
    static SocketService *service = new SocketService;
    return service;
}

void SocketService::setOptionsHookForTesting(std::function<void(sio::Options &)> hook)
{
    m_optionsHook = std::move(hook);
}

void SocketService::retire(sio::Client *socket)
{
    if (!socket)
        return;
    socket->off(ev(socket_events::kConnectError));
    socket->dispose();
    m_retired.append(socket);
}

void SocketService::connect(const QString &token)
{
    // The old socket is disposed now (it sends and receives nothing from here on) and
    // freed later in the event loop, with any socket disconnect() retired: this call may
    // come from inside one of its handlers, and screens hold them in QPointers.
    if (m_socket)
        retire(m_socket);
    for (const auto &old : std::as_const(m_retired)) {
        if (old)
            old->deleteLater();
    }
    m_retired.clear();

    sio::Options options;
    options.url = config::serverUrl();
    options.auth = QJsonObject{{QStringLiteral("token"), token}};
    options.autoConnect = true;
    // A refusal for another reason than the token (a busy server, a gateway) and a
    // disconnect sent by the server are retried with the back-off; only "unauthorized"
    // ends this socket (below), so a passing refusal cannot leave us offline for good.
    options.retryRefusals = true;
    if (m_optionsHook)
        m_optionsHook(options);
    auto *socket = new sio::Client(std::move(options), this);
    installHandlers(socket, token);
    m_socket = socket;
    // A new socket is not connected yet: "Connecting…" if it takes longer than a moment
    // (a lost state of the old one stays until this one connects).
    onConnectedChanged(socket, socket->connected());
    if (onConnected)
        onConnected(socket);
    PushService::instance()->start();
}

void SocketService::installHandlers(sio::Client *socket, const QString &token)
{
    const QPointer<sio::Client> self(socket);
    QObject::connect(socket, &sio::Client::connectedChanged, this,
                     [this, socket](bool up) { onConnectedChanged(socket, up); });
    // On every connection, reconnections included, the server learns the foreground state,
    // and the screens catch up with what they missed while it was away.
    socket->on(ev(socket_events::kConnect), socket, [this, socket](const QJsonArray &) {
        socket->emitEvent(ev(socket_events::kAppState),
                          QJsonObject{{QStringLiteral("foreground"), PushService::instance()->foreground()}});
        if (socket != m_socket)
            return;
        setLost(false);
        const bool again = std::exchange(m_everConnected, true);
        emit connected(again);
    });
    socket->on(ev(socket_events::kConnectError), socket, [this, self, token](const QJsonArray &args) {
        if (!self || !errorText(args).contains(QLatin1String("unauthorized")))
            return; // left to the client's reconnection
        // The token was refused: the same payload would be refused again. Only the
        // current socket with the current token ends the session; a replaced socket or
        // an older token says nothing about this session, so that socket just stops.
        if (self != m_socket || !Session::token || *Session::token != token) {
            self->close();
            return;
        }
        qCInfo(lcSocket) << "socket connection refused: unauthorized";
        setLost(false);
        self->dispose();
        Session::unauthorized();
    });
    socket->on(ev(socket_events::kNewMessage), socket, [](const QJsonArray &args) {
        const auto from = field(args, QStringLiteral("from"));
        if (from)
            SoundService::instance()->onMessage(json_body::asText(*from));
    });
    socket->on(ev(socket_events::kNewGroupMessage), socket, [](const QJsonArray &args) {
        const auto groupId = field(args, QStringLiteral("groupId"));
        if (!groupId)
            return;
        // The server echoes a group message to its sender too; one's own message plays
        // no tone.
        const auto from = field(args, QStringLiteral("from"));
        const auto me = prefs::freshPrefs().getString(Store::k(QStringLiteral("phone")));
        if (from && me && !me->isEmpty() && json_body::asText(*from) == *me)
            return;
        SoundService::instance()->onMessage(QStringLiteral("g:") + json_body::asText(*groupId));
    });
}

void SocketService::disconnect()
{
    // Signed out: nothing is connecting any more, and the next session starts afresh.
    setLost(false);
    m_everConnected = false;
    if (!m_socket)
        return;
    retire(m_socket);
    m_socket = nullptr;
}

void SocketService::dispose()
{
    setLost(false);
    if (m_socket)
        m_socket->dispose();
}

bool SocketService::canSend() const
{
    return m_socket && !m_socket->disposed() && m_socket->connected();
}

bool SocketService::sendMessage(const QString &from, const QString &to, const QString &text,
                                const std::optional<QString> &replyTo)
{
    if (!canSend())
        return false;
    QJsonObject payload{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}, {QStringLiteral("text"), text}};
    if (replyTo)
        payload.insert(QStringLiteral("replyTo"), *replyTo);
    m_socket->emitEvent(ev(socket_events::kSendMessage), payload);
    return true;
}

bool SocketService::sendGroupMessage(const QString &from, const QString &groupId, const QString &text,
                                     const std::optional<QString> &replyTo)
{
    if (!canSend())
        return false;
    QJsonObject payload{
        {QStringLiteral("from"), from}, {QStringLiteral("groupId"), groupId}, {QStringLiteral("text"), text}};
    if (replyTo)
        payload.insert(QStringLiteral("replyTo"), *replyTo);
    m_socket->emitEvent(ev(socket_events::kSendGroupMessage), payload);
    return true;
}

bool SocketService::sendConfirmed(const Outgoing &message, QObject *context, int timeoutMs,
                                  std::function<void(const std::optional<QJsonObject> &answer)> handler)
{
    if (!canSend() || !context)
        return false;
    QJsonObject payload{{QStringLiteral("from"), message.from},
                        {message.group ? QStringLiteral("groupId") : QStringLiteral("to"), message.to},
                        {QStringLiteral("text"), message.text},
                        {QStringLiteral("cid"), message.cid}};
    if (message.replyTo)
        payload.insert(QStringLiteral("replyTo"), *message.replyTo);
    m_socket->emitWithAck(ev(message.group ? socket_events::kSendGroupMessage : socket_events::kSendMessage),
                          QJsonArray{payload}, context, timeoutMs, [handler](const sio::Ack &ack) {
                              const QJsonValue first = ack.args.isEmpty() ? QJsonValue() : ack.args.first();
                              if (ack.answered() && first.isObject())
                                  handler(first.toObject());
                              else
                                  handler(std::nullopt);
                          });
    return true;
}

bool SocketService::sendTyping(const QString &from, const QString &to)
{
    if (!canSend())
        return false;
    m_socket->emitEvent(ev(socket_events::kTyping),
                        QJsonObject{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
    return true;
}
