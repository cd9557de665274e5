// libFuzzer harness for the Socket.IO wire decoder: any text frame from the server goes
// through the Engine.IO and Socket.IO parsers, and what an event decodes to must encode
// and decode back to the same event.
#include "socketio/packet.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString frame = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto engine = sio::parseEnginePacket(frame);
    if (!engine)
        return 0;
    if (engine->type == sio::EnginePacketType::Open) {
        if (const auto open = sio::parseOpen(engine->data)) {
            if (open->pingIntervalMs < 0 || open->pingTimeoutMs < 0 || open->maxPayload < 0)
                __builtin_trap();
        }
        return 0;
    }
    if (engine->type != sio::EnginePacketType::Message)
        return 0;
    const auto packet = sio::parsePacket(engine->data);
    if (!packet || packet->type != sio::PacketType::Event || packet->nsp != u"/")
        return 0;
    QJsonArray args = packet->data.toArray();
    const QString event = args.takeAt(0).toString();
    // The client's own encoder, read back by its own decoder.
    const QString again = sio::eventFrame(event, args);
    const auto reread = sio::parsePacket(again.mid(1));
    if (!reread || reread->type != sio::PacketType::Event || reread->nsp != u"/")
        __builtin_trap();
    QJsonArray rereadArgs = reread->data.toArray();
    if (rereadArgs.takeAt(0).toString() != event || rereadArgs != args)
        __builtin_trap();
    return 0;
}
