#pragma once
// The wire format: Engine.IO 4 packets (one per WebSocket text frame) and the Socket.IO 5
// packets they carry. Pure functions, no I/O, so the client and its tests share them.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <optional>

namespace sio {

enum class EnginePacketType { Open = 0, Close = 1, Ping = 2, Pong = 3, Message = 4, Upgrade = 5, Noop = 6 };

struct EnginePacket {
    EnginePacketType type = EnginePacketType::Noop;
    QString data; // everything after the type digit
};

/// One text frame; std::nullopt when it does not start with a known type digit.
std::optional<EnginePacket> parseEnginePacket(const QString &frame);

/// The Engine.IO open packet's JSON ("0{...}" without the "0").
struct OpenInfo {
    QString sid;
    int pingIntervalMs = 25000;
    int pingTimeoutMs = 20000;
    qint64 maxPayload = 1000000;
};
std::optional<OpenInfo> parseOpen(const QString &json);

enum class PacketType {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6,
};

struct Packet {
    PacketType type = PacketType::Event;
    QString nsp = QStringLiteral("/");
    std::optional<qint64> ackId;
    QJsonValue data; // Undefined when the packet carries none
};

/// A Socket.IO packet (the data of an Engine.IO message). Checks the shape each type
/// needs: CONNECT and CONNECT_ERROR an object, EVENT a non-empty array led by a string.
/// Binary packets are returned without their attachments (the client ignores them).
std::optional<Packet> parsePacket(const QString &text);

/// Whole Engine.IO frames the client sends.
QString connectFrame(const QJsonObject &auth);                    // "40" or "40{auth}"
QString eventFrame(const QString &event, const QJsonArray &args); // "42[event, ...args]"
/// An event that asks for an acknowledgement: "42<ackId>[event, ...args]".
QString eventFrame(const QString &event, const QJsonArray &args, qint64 ackId);
inline QString disconnectFrame()
{
    return QStringLiteral("41");
}
inline QString pongFrame()
{
    return QStringLiteral("3");
}

/// The WebSocket address for a base address ("http://host:port"): http becomes ws, https
/// becomes wss (ws/wss are kept), the path gets a trailing "/", and the Engine.IO query is
/// set. Any path or query of the base address is dropped: the client always uses the
/// default namespace. An empty URL when the base address is not http(s)/ws(s).
QUrl engineUrl(const QString &baseUrl, const QString &path);

/// True for the names the client delivers itself; they are never sent or taken from the wire.
bool isReservedEvent(const QString &event);

} // namespace sio
