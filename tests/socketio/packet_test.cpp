// The wire format and the reconnection back-off, as tables.

#include "socketio/backoff.h"
#include "socketio/packet.h"

#include <QJsonDocument>
#include <QTest>

using namespace sio;

namespace {

// Parses a JSON literal for the expected-data column. Anything that is not an array goes through
// object(), so a literal that fails to parse becomes an empty object rather than stopping the
// test.
QJsonValue json(const char *text)
{
    const auto doc = QJsonDocument::fromJson(QByteArray(text));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

} // namespace

// Each table-driven slot has a _data partner; QTest runs the partner first and then calls the slot
// once per row it added.
class PacketTest : public QObject {
    Q_OBJECT
private slots:
    void parsesPackets_data();
    void parsesPackets();
    void refusesMalformedPackets_data();
    void refusesMalformedPackets();
    void encodesFrames();
    void parsesEnginePackets();
    void parsesOpen();
    void openValuesOutOfRangeKeepTheDefaults_data();
    void openValuesOutOfRangeKeepTheDefaults();
    void buildsEngineUrl_data();
    void buildsEngineUrl();
    void backoff_data();
    void backoff();
    void backoffNeverStormsAfterManyAttempts();
};

// Each text is a socket-level packet without the engine prefix: a type digit, an optional
// namespace ended by a comma, optional ack-id digits, then JSON. With no namespace the parser must
// report "/", and an ackId of -1 in the table stands for no id.
void PacketTest::parsesPackets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("nsp");
    QTest::addColumn<qlonglong>("ackId"); // -1: none
    QTest::addColumn<QJsonValue>("data");

    QTest::newRow("connect answer") << R"(0{"sid":"abc"})" << int(PacketType::Connect) << "/" << -1LL
                                    << json(R"({"sid":"abc"})");
    QTest::newRow("connect error") << R"(4{"message":"unauthorized"})" << int(PacketType::ConnectError) << "/"
                                   << -1LL << json(R"({"message":"unauthorized"})");
    QTest::newRow("connect error with data")
        << R"(4{"message":"x","data":{"a":[1]}})" << int(PacketType::ConnectError) << "/" << -1LL
        << json(R"({"message":"x","data":{"a":[1]}})");
    // A bare type digit carries no payload, so the data must come back as a null QJsonValue rather
    // than an empty array or object.
    QTest::newRow("disconnect") << "1" << int(PacketType::Disconnect) << "/" << -1LL << QJsonValue();
    QTest::newRow("event") << R"(2["new_message",{"from":"491","n":[1,{"x":null}]}])"
                           << int(PacketType::Event) << "/" << -1LL
                           << json(R"(["new_message",{"from":"491","n":[1,{"x":null}]}])");
    QTest::newRow("event without args")
        << R"(2["ping_me"])" << int(PacketType::Event) << "/" << -1LL << json(R"(["ping_me"])");
    // In "212[...]" the 2 is the type and the digits 12 before the bracket are the ack id; the
    // data starts at the bracket.
    QTest::newRow("event with ack id")
        << R"(212["e",1])" << int(PacketType::Event) << "/" << 12LL << json(R"(["e",1])");
    QTest::newRow("event in a namespace")
        << R"(2/admin,["e"])" << int(PacketType::Event) << "/admin" << -1LL << json(R"(["e"])");
    // The namespace ends at the comma, so the 7 that follows is read as the ack id and not as part
    // of "/admin".
    QTest::newRow("namespace and ack id")
        << R"(2/admin,7["e"])" << int(PacketType::Event) << "/admin" << 7LL << json(R"(["e"])");
    QTest::newRow("emoji and other scripts")
        << "2[\"t\",\"héllo 😀 مرحبا\"]" << int(PacketType::Event) << "/" << -1LL
        << QJsonValue(QJsonArray{"t", QString::fromUtf8("héllo 😀 مرحبا")});
    // Type 3 with id 5: an ack's digits are its id, and its data is the bare argument array
    // without an event name.
    QTest::newRow("ack") << R"(35[true])" << int(PacketType::Ack) << "/" << 5LL << json("[true]");
    // The digits before the dash are the count that the "binary without count" row requires, not
    // an ack id, so ackId stays absent and the placeholder object is kept as ordinary data.
    QTest::newRow("binary event") << R"(51-["up",{"_placeholder":true,"num":0}])"
                                  << int(PacketType::BinaryEvent) << "/" << -1LL
                                  << json(R"(["up",{"_placeholder":true,"num":0}])");
}

void PacketTest::parsesPackets()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, nsp);
    QFETCH(qlonglong, ackId);
    QFETCH(QJsonValue, data);
    const auto packet = parsePacket(text);
    QVERIFY(packet);
    QCOMPARE(int(packet->type), type);
    QCOMPARE(packet->nsp, nsp);
    // value_or(-1) maps an absent id to the table's -1, so one column covers packets with and
    // without an id.
    QCOMPARE(packet->ackId.value_or(-1), ackId);
    QCOMPARE(packet->data, data);
}

// Every row must make parsePacket return an empty result, never a partial packet.
void PacketTest::refusesMalformedPackets_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("unknown type") << "9[\"e\"]";
    QTest::newRow("not a type digit") << "x";
    QTest::newRow("broken json") << "2[\"e\",";
    QTest::newRow("event not an array") << R"(2{"e":1})";
    QTest::newRow("event without a name") << "2[]";
    QTest::newRow("event name not a string") << "2[1,2]";
    // A connect packet needs an object payload and a connect error needs an object too, so an
    // array or a bare string is refused.
    QTest::newRow("connect without object") << "0[1]";
    QTest::newRow("connect error as text") << R"(4"unauthorized")";
    // Type 3 requires ack-id digits; without them there is nothing to match the ack against.
    QTest::newRow("ack without id") << "3[1]";
    QTest::newRow("binary without count") << R"(5["e"])";
    // Text after the JSON value rejects the whole packet rather than being ignored.
    QTest::newRow("trailing garbage") << R"(2["e"]x)";
}

void PacketTest::refusesMalformedPackets()
{
    QFETCH(QString, text);
    QVERIFY(!parsePacket(text));
}

void PacketTest::encodesFrames()
{
    // The frame builders add the engine's message digit 4 in front, so a connect on the default
    // namespace with no auth is just "40".
    QCOMPARE(connectFrame({}), QStringLiteral("40"));
    QCOMPARE(connectFrame(QJsonObject{{"token", "t1"}}), QStringLiteral("40{\"token\":\"t1\"}"));
    QCOMPARE(eventFrame("typing", {}), QStringLiteral("42[\"typing\"]"));
    // The quote inside the argument must be escaped by the JSON writer, giving a backslash in the
    // frame.
    QCOMPARE(eventFrame("send_message", QJsonArray{QJsonObject{{"text", "a\"b"}}, 2}),
             QStringLiteral("42[\"send_message\",{\"text\":\"a\\\"b\"},2]"));
    // What goes out reads back the same.
    const QJsonArray args{QJsonObject{{"k", QJsonArray{1, "😀", QJsonValue::Null}}}};
    // mid(1) strips the engine's 4 so that parsePacket sees the same socket-level text it reads
    // from the wire; this checks the round trip.
    const auto back = parsePacket(eventFrame("e", args).mid(1));
    QVERIFY(back);
    // The parsed data holds the event name first, followed by the arguments.
    QCOMPARE(back->data.toArray(), QJsonArray({"e", args.first()}));
    // An event that asks for an acknowledgement carries its id before the arguments.
    QCOMPARE(eventFrame("send_message", QJsonArray{QJsonObject{{"cid", "c1"}}}, 12),
             QStringLiteral("4212[\"send_message\",{\"cid\":\"c1\"}]"));
    // An ack id of 0 must still be sent: the check tests that the id is present separately from
    // its value, so a 0 cannot be mistaken for no id.
    const auto asked = parsePacket(eventFrame("e", args, 0).mid(1));
    QVERIFY(asked && asked->ackId);
    QCOMPARE(*asked->ackId, 0);
}

// An engine packet is one type digit followed by the rest as raw text. "40" is therefore type 4
// with data "0", which is the socket-level connect. Empty text and the unknown digit 7 are
// refused.
void PacketTest::parsesEnginePackets()
{
    const auto open = parseEnginePacket(R"(0{"sid":"s"})");
    QVERIFY(open);
    QCOMPARE(open->type, EnginePacketType::Open);
    QCOMPARE(open->data, QStringLiteral("{\"sid\":\"s\"}"));
    QCOMPARE(parseEnginePacket("2")->type, EnginePacketType::Ping);
    QCOMPARE(parseEnginePacket("40")->type, EnginePacketType::Message);
    QCOMPARE(parseEnginePacket("40")->data, QStringLiteral("0"));
    QVERIFY(!parseEnginePacket(""));
    QVERIFY(!parseEnginePacket("7"));
}

void PacketTest::parsesOpen()
{
    const QString json =
        R"({"sid":"x1","upgrades":[],"pingInterval":300,"pingTimeout":200,"maxPayload":1000})";
    const auto info = parseOpen(json);
    QVERIFY(info);
    QCOMPARE(info->sid, QStringLiteral("x1"));
    QCOMPARE(info->pingIntervalMs, 300);
    QCOMPARE(info->pingTimeoutMs, 200);
    QCOMPARE(info->maxPayload, 1000);
    // A handshake without sid is refused even when its other fields are valid.
    QVERIFY(!parseOpen("{\"pingInterval\":300}"));
    QVERIFY(!parseOpen("nonsense"));
}

// The expected values come from a default-constructed OpenInfo, so the rows keep holding if the
// defaults change. The ping fields accept 0 to 2147483647. maxPayload accepts up to 2^53. Anything
// beyond those ranges, and any negative, fraction or string, keeps the default.
void PacketTest::openValuesOutOfRangeKeepTheDefaults_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("expected");
    const OpenInfo defaults;
    const qint64 interval = defaults.pingIntervalMs;
    const qint64 payload = defaults.maxPayload;
    QTest::newRow("interval zero") << "pingInterval" << "0" << qint64(0);
    QTest::newRow("interval largest int") << "pingInterval" << "2147483647" << qint64(2147483647);
    // This row is one past the int limit, so the previous row's value is the largest one accepted.
    QTest::newRow("interval beyond int") << "pingInterval" << "2147483648" << interval;
    QTest::newRow("interval negative") << "pingInterval" << "-5" << interval;
    QTest::newRow("interval fraction") << "pingInterval" << "1.5" << interval;
    QTest::newRow("timeout huge") << "pingTimeout" << "1e300" << qint64(defaults.pingTimeoutMs);
    // maxPayload is wider than int: 4294967296 is kept as is, while the same size on a ping field
    // would fall back.
    QTest::newRow("payload beyond int") << "maxPayload" << "4294967296" << Q_INT64_C(4294967296);
    QTest::newRow("payload 2^53") << "maxPayload" << "9007199254740992" << Q_INT64_C(9007199254740992);
    QTest::newRow("payload beyond 2^53") << "maxPayload" << "1e19" << payload;
    QTest::newRow("payload huge") << "maxPayload" << "1e300" << payload;
    QTest::newRow("payload negative") << "maxPayload" << "-1" << payload;
    QTest::newRow("payload fraction") << "maxPayload" << "0.5" << payload;
    QTest::newRow("payload text") << "maxPayload" << "\"1000\"" << payload;
}

void PacketTest::openValuesOutOfRangeKeepTheDefaults()
{
    // Range-checked before any cast: 1e300 cast to an integer is undefined.
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(qint64, expected);
    // The value is spliced in unquoted, so "1e300" reaches the parser as a JSON number and
    // "\"1000\"" as a JSON string.
    const auto info = parseOpen(QStringLiteral(R"({"sid":"x1","%1":%2})").arg(field, value));
    QVERIFY(info);
    // Picks the field the row names; anything that is not one of the two ping fields is
    // maxPayload.
    const qint64 got = field == u"pingInterval"  ? info->pingIntervalMs
                       : field == u"pingTimeout" ? info->pingTimeoutMs
                                                 : info->maxPayload;
    QCOMPARE(got, expected);
}

// The scheme maps http to ws and https to wss and keeps ws. The base's own path is replaced by the
// given path, which gets a trailing slash, and the query is fixed. Any other scheme, or none,
// yields an empty URL.
void PacketTest::buildsEngineUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("http") << "http://127.0.0.1:3000"
                          << "/socket.io"
                          << "ws://127.0.0.1:3000/socket.io/?EIO=4&transport=websocket";
    QTest::newRow("https") << "https://chat.example.org"
                           << "/socket.io"
                           << "wss://chat.example.org/socket.io/?EIO=4&transport=websocket";
    // The base's "/api/" is dropped entirely, not joined with the engine path.
    QTest::newRow("trailing slash and path") << "http://h:1/api/"
                                             << "/socket.io"
                                             << "ws://h:1/socket.io/?EIO=4&transport=websocket";
    QTest::newRow("path with slash") << "http://h:1"
                                     << "/rt/"
                                     << "ws://h:1/rt/?EIO=4&transport=websocket";
    QTest::newRow("ws kept") << "ws://h:1"
                             << "/socket.io"
                             << "ws://h:1/socket.io/?EIO=4&transport=websocket";
    QTest::newRow("other scheme") << "ftp://h"
                                  << "/socket.io"
                                  << "";
    QTest::newRow("no scheme") << "h:3000"
                               << "/socket.io"
                               << "";
}

void PacketTest::buildsEngineUrl()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(engineUrl(base, path).toString(), expected);
}

void PacketTest::backoff_data()
{
    // The delay is min × 2^attempt. With jitter, the deviation is floor(random × factor × delay);
    // it is subtracted when floor(random × 10) is even and added when odd. The cap applies after
    // that, which is why attempt 3 can land at 4800 from 8000.
    QTest::addColumn<int>("attempt");
    QTest::addColumn<double>("random");
    QTest::addColumn<int>("expected");
    // Defaults: 1 s growing to 5 s, factor 0.5.
    QTest::newRow("first, no jitter") << 0 << 0.0 << 1000;
    QTest::newRow("second, no jitter") << 1 << 0.0 << 2000;
    QTest::newRow("third, no jitter") << 2 << 0.0 << 4000;
    QTest::newRow("fourth, capped") << 3 << 0.0 << 5000;
    // 0.25: floor(2.5) = 2 is even, so floor(0.25 * 0.5 * 1000) = 125 is subtracted.
    QTest::newRow("first, subtracted") << 0 << 0.25 << 875;
    // 0.1: floor(1.0) = 1 is odd, so 50 is added.
    QTest::newRow("first, added") << 0 << 0.1 << 1050;
    // 0.999: floor(9.99) = 9 is odd, deviation floor(499.5) = 499.
    QTest::newRow("first, largest") << 0 << 0.999 << 1499;
    // 0.85: floor(8.5) = 8 is even: 2000 - 850.
    QTest::newRow("second, subtracted") << 1 << 0.85 << 1150;
    // 0.55: floor(5.5) = 5 is odd: 4000 + 1100, capped.
    QTest::newRow("third, added past the cap") << 2 << 0.55 << 5000;
    // 0.8: even: 8000 - 3200 = 4800 stays under the cap.
    QTest::newRow("fourth, subtracted under the cap") << 3 << 0.8 << 4800;
}

void PacketTest::backoff()
{
    QFETCH(int, attempt);
    QFETCH(double, random);
    QFETCH(int, expected);
    // The arguments are attempt, minimum 1000 ms, maximum 5000 ms, factor 0.5, then the random
    // value that a real caller would draw.
    QCOMPARE(backoffDelayMs(attempt, 1000, 5000, 0.5, random), expected);
}

void PacketTest::backoffNeverStormsAfterManyAttempts()
{
    // Up to 1 << 30 attempts and any random value must give exactly the cap. The growth has to
    // saturate far above 5000, so that even a subtracted deviation stays over it and nothing wraps
    // to a small or negative delay.
    for (const int attempt : {31, 64, 1023, 1024, 5000, 1 << 30})
        for (const double random : {0.0, 0.2, 0.5, 0.95})
            QCOMPARE(backoffDelayMs(attempt, 1000, 5000, 0.5, random), 5000);
    // A factor of 0 removes the jitter, so attempt 3's 8000 is simply capped whatever the random
    // value.
    QCOMPARE(backoffDelayMs(3, 1000, 5000, 0.0, 0.7), 5000);
}

// Runs without a GUI application, since only parsing and arithmetic are tested.
QTEST_GUILESS_MAIN(PacketTest)
#include "packet_test.moc"
