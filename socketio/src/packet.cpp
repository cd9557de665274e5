/*
 * Decodes and builds the text frames of Engine.IO and Socket.IO carried over a WebSocket.
 * parseEnginePacket splits off the one-digit engine type, parseOpen reads the session values from
 * the handshake, and parsePacket decodes the Socket.IO packet inside a message payload.
 * connectFrame and eventFrame build outgoing message frames, and engineUrl builds the WebSocket
 * address with its fixed query. The functions share no state and need no order of calls.
 */
#include "socketio/packet.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrlQuery>

#include <cmath>
#include <limits>

namespace sio {

namespace {

// Only a top-level array or object counts; a bare scalar or any parse error gives nothing.
std::optional<QJsonValue> parseJson(QStringView text)
{
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isArray())
        return QJsonValue(doc.array());
    if (doc.isObject())
        return QJsonValue(doc.object());
    return std::nullopt;
}

// A whole, non-negative JSON number no larger than max; nothing for anything else
// (fractional, negative, or beyond what the field holds), so no cast can overflow.
std::optional<qint64> wholeNumber(const QJsonValue &value, qint64 max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Every whole number up to 2^53 is exact in a double; beyond it none is trusted.
    constexpr double kExact = 9007199254740992.0;
    // The negated comparison also turns away NaN; 1.5 fails the floor test, and 2^53 + 2 fails the
    // exactness bound.
    if (!(d >= 0) || d > kExact || d > double(max) || std::floor(d) != d)
        return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace

std::optional<EnginePacket> parseEnginePacket(const QString &frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    const QChar c = frame.at(0);
    // The seven engine types are the single digits 0 to 6, so "4hello" gives type 4 with payload
    // "hello".
    if (c < u'0' || c > u'6')
        return std::nullopt;
    return EnginePacket{static_cast<EnginePacketType>(c.unicode() - u'0'), frame.mid(1)};
}

std::optional<OpenInfo> parseOpen(const QString &json)
{
    const auto value = parseJson(json);
    if (!value || !value->isObject())
        return std::nullopt;
    const auto obj = value->toObject();
    const auto sid = obj.value(u"sid");
    if (!sid.isString() || sid.toString().isEmpty())
        return std::nullopt;
    OpenInfo info;
    info.sid = sid.toString();
    // A value out of range keeps the default: the server's own defaults are these.
    constexpr qint64 kIntMax = std::numeric_limits<int>::max();
    if (const auto ms = wholeNumber(obj.value(u"pingInterval"), kIntMax))
        info.pingIntervalMs = int(*ms);
    if (const auto ms = wholeNumber(obj.value(u"pingTimeout"), kIntMax))
        info.pingTimeoutMs = int(*ms);
    if (const auto bytes = wholeNumber(obj.value(u"maxPayload"), std::numeric_limits<qint64>::max()))
        info.maxPayload = *bytes;
    return info;
}

std::optional<Packet> parsePacket(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QChar c = text.at(0);
    if (c < u'0' || c > u'6')
        return std::nullopt;
    Packet packet;
    packet.type = static_cast<PacketType>(c.unicode() - u'0');
    qsizetype i = 1;

    // Binary packets carry "<count>-" before the namespace; the attachments follow in
    // binary frames, which this client does not take.
    if (packet.type == PacketType::BinaryEvent || packet.type == PacketType::BinaryAck) {
        // In "51-/chat,[...]" reading resumes after the dash; the count itself is neither parsed
        // nor checked.
        const auto dash = text.indexOf(u'-', i);
        if (dash < 0)
            return std::nullopt;
        i = dash + 1;
    }
    // A namespace starts with '/' and runs to the first comma or the end, so "2/chat,12[...]"
    // gives "/chat" with reading resumed at "12".
    if (i < text.size() && text.at(i) == u'/') {
        const auto comma = text.indexOf(u',', i);
        packet.nsp = comma < 0 ? text.mid(i) : text.mid(i, comma - i);
        i = comma < 0 ? text.size() : comma + 1;
    }
    // Digits before the JSON are the ack id: "12[...]" gives 12. A run too long for qint64 makes
    // toLongLong fail, and the packet is rejected.
    qsizetype digits = i;
    while (digits < text.size() && text.at(digits) >= u'0' && text.at(digits) <= u'9')
        ++digits;
    if (digits > i) {
        bool ok = false;
        packet.ackId = QStringView(text).mid(i, digits - i).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        i = digits;
    }
    // Whatever follows must parse as an array or object, otherwise the whole packet is dropped.
    if (i < text.size()) {
        const auto data = parseJson(QStringView(text).mid(i));
        if (!data)
            return std::nullopt;
        packet.data = *data;
    }

    switch (packet.type) {
    case PacketType::Connect:
    case PacketType::ConnectError:
        if (!packet.data.isObject())
            return std::nullopt;
        break;
    case PacketType::Event:
    case PacketType::BinaryEvent: {
        const auto args = packet.data.toArray();
        // An event needs a non-empty array whose first element, the event name, is a string.
        if (!packet.data.isArray() || args.isEmpty() || !args.first().isString())
            return std::nullopt;
        break;
    }
    case PacketType::Ack:
    case PacketType::BinaryAck:
        // An ack is kept only when it carries both an id and an array of results.
        if (!packet.ackId || !packet.data.isArray())
            return std::nullopt;
        break;
    // Disconnect is accepted with or without data.
    case PacketType::Disconnect: break;
    }
    return packet;
}

QString connectFrame(const QJsonObject &auth)
{
    // "4" marks an engine message and "0" a Socket.IO connect; any auth object follows as compact
    // JSON.
    if (auth.isEmpty())
        return QStringLiteral("40");
    return QStringLiteral("40") + QString::fromUtf8(QJsonDocument(auth).toJson(QJsonDocument::Compact));
}

QString eventFrame(const QString &event, const QJsonArray &args)
{
    // The event name goes first in the array, and the args follow it in order.
    QJsonArray all{event};
    for (const auto &arg : args)
        all.append(arg);
    return QStringLiteral("42") + QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

QString eventFrame(const QString &event, const QJsonArray &args, qint64 ackId)
{
    // The id goes right after "42": event "ev" with no args and id 7 gives 427["ev"].
    return eventFrame(event, args).insert(2, QString::number(ackId));
}

QUrl engineUrl(const QString &baseUrl, const QString &path)
{
    QUrl url(baseUrl.trimmed());
    const auto scheme = url.scheme().toLower();
    // Only http, https, ws and wss are accepted, mapped to ws or wss; any other scheme or an empty
    // host returns an empty QUrl.
    if (scheme == u"http" || scheme == u"ws")
        url.setScheme(QStringLiteral("ws"));
    else if (scheme == u"https" || scheme == u"wss")
        url.setScheme(QStringLiteral("wss"));
    else
        return {};
    if (url.host().isEmpty())
        return {};
    // The path is given slashes at both ends, so "io" becomes "/io/" and an empty path becomes
    // "/socket.io/".
    QString p = path.isEmpty() ? QStringLiteral("/socket.io") : path;
    if (!p.startsWith(u'/'))
        p.prepend(u'/');
    if (!p.endsWith(u'/'))
        p.append(u'/');
    url.setPath(p);
    // Any fragment is cleared, and the query is replaced wholesale by EIO=4 and
    // transport=websocket.
    url.setFragment({});
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
    query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
    url.setQuery(query);
    return url;
}

bool isReservedEvent(const QString &event)
{
    return event == u"connect" || event == u"connect_error" || event == u"disconnect" ||
           event == u"disconnecting" || event == u"newListener" || event == u"removeListener";
}

} // namespace sio
