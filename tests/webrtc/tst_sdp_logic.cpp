// SDP and candidate decisions of the GStreamer engine.
#include "sdp_logic.h"

#include <QTest>

using namespace palvo::rtc;

// Each slot with a _data partner runs once per row of that table, fetching the row's columns by
// name; -1 in an int column stands for an empty optional, compared through value_or(-1).
class TestSdpLogic : public QObject {
    Q_OBJECT
private slots:
    void mids();
    void resolve_data();
    void resolve();
    void stun_data();
    void stun();
    void offeredPayload_data();
    void offeredPayload();
};

void TestSdpLogic::mids()
{
    // Three m-lines: two with a=mid, then a port-0 video section with none; the expected list
    // keeps that section's place with an empty string, so list positions match m-line indexes.
    const QString sdp = QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\na=group:BUNDLE video0 audio1\r\n"
                                       "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:video0\r\n"
                                       "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=sendrecv\r\na=mid:audio1\r\n"
                                       "m=video 0 UDP/TLS/RTP/SAVPF 96\r\n");
    QCOMPARE(sdp::mediaMids(sdp), QStringList({QStringLiteral("video0"), QStringLiteral("audio1"), QString()}));
    // An a=mid with no m-line before it belongs to no section, and with no m-line at all the list
    // is empty.
    QVERIFY(sdp::mediaMids(QStringLiteral("v=0\r\na=mid:stray\r\n")).isEmpty());
}

void TestSdpLogic::resolve_data()
{
    QTest::addColumn<QVariant>("mid");
    QTest::addColumn<QVariant>("index");
    QTest::addColumn<int>("expected"); // -1: refused
    // An invalid QVariant marks a field the candidate leaves unset.
    const QVariant none;
    QTest::newRow("index wins over mid") << QVariant(QStringLiteral("audio1")) << QVariant(0) << 0;
    QTest::newRow("mid only") << QVariant(QStringLiteral("audio1")) << none << 1;
    QTest::newRow("unknown mid") << QVariant(QStringLiteral("data2")) << none << -1;
    QTest::newRow("neither") << none << none << -1;
    // Two mids are passed, so index 2 is one past the end and refused rather than clamped.
    QTest::newRow("index past the m-lines") << none << QVariant(2) << -1;
    QTest::newRow("negative index") << none << QVariant(-1) << -1;
}

void TestSdpLogic::resolve()
{
    QFETCH(QVariant, mid);
    QFETCH(QVariant, index);
    QFETCH(int, expected);
    IceCandidate c;
    c.candidate = QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host");
    if (mid.isValid())
        c.sdpMid = mid.toString();
    if (index.isValid())
        c.sdpMLineIndex = index.toInt();
    // The mid list is what mediaMids would give for a video0 then audio1 offer.
    const auto got = sdp::resolveMLine(c, {QStringLiteral("video0"), QStringLiteral("audio1")});
    QCOMPARE(got.value_or(-1), expected);
}

void TestSdpLogic::stun_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first of two, alternate dropped")
        << QStringList{QStringLiteral("stun:stun.example.net:19302"), QStringLiteral("stun:stun1.example.net:19302")}
        << QStringLiteral("stun://stun.example.net:19302");
    QTest::newRow("turn skipped") << QStringList{QStringLiteral("turn:relay.example.net:3478"),
                                                  QStringLiteral("stun:stun.example.net:19302")}
                                  << QStringLiteral("stun://stun.example.net:19302");
    // A URL with no port gets 3478.
    QTest::newRow("default port") << QStringList{QStringLiteral("stun:stun.example.net")}
                                  << QStringLiteral("stun://stun.example.net:3478");
    // An empty QString means no STUN server is set.
    QTest::newRow("none: no STUN") << QStringList{} << QString();
}

void TestSdpLogic::stun()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, expected);
    Configuration config;
    // A row with no URLs adds no server at all, rather than a server with an empty list.
    if (!urls.isEmpty())
        config.iceServers.append(IceServer{urls});
    QCOMPARE(sdp::stunServer(config), expected);
}

void TestSdpLogic::offeredPayload_data()
{
    QTest::addColumn<QString>("sdp");
    QTest::addColumn<int>("audio"); // -1: none
    QTest::addColumn<int>("video");
    const QString audio = QStringLiteral(
        "m=audio 9 UDP/TLS/RTP/SAVPF 109 0\na=rtpmap:109 opus/48000/2\na=rtpmap:0 PCMU/8000\n");
    // The pick is the first offered type whose rtpmap is opus/48000/2 or VP8/90000: 109 for audio,
    // and 120 for video although VP9's 121 is listed first.
    QTest::newRow("browser numbers")
        << audio + QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 121 120\na=rtpmap:121 VP9/90000\n"
                                  "a=rtpmap:120 VP8/90000\n")
        << 109 << 120;
    // Port 0 with a=bundle-only still counts as offered; plain port 0 below is a rejected section.
    QTest::newRow("bundled section with port 0")
        << QStringLiteral("m=video 0 UDP/TLS/RTP/SAVPF 96\na=bundle-only\na=rtpmap:96 VP8/90000\n") << -1
        << 96;
    QTest::newRow("rejected section")
        << QStringLiteral("m=video 0 UDP/TLS/RTP/SAVPF 96\na=rtpmap:96 VP8/90000\n") << -1 << -1;
    // An rtpmap for 111 is not enough: 111 must appear on the m-line itself.
    QTest::newRow("codec mapped but not offered")
        << QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 0\na=rtpmap:111 opus/48000/2\n") << -1 << -1;
    QTest::newRow("opus at another rate is not ours")
        << QStringLiteral("m=audio 9 RTP/AVP 100\na=rtpmap:100 opus/16000/1\n") << -1 << -1;
    QTest::newRow("no VP8 offered") << QStringLiteral(
                                           "m=video 9 UDP/TLS/RTP/SAVPF 102\na=rtpmap:102 H264/90000\n")
                                    << -1 << -1;
    // The same audio section with CRLF endings still gives 109; having no video section gives -1.
    QTest::newRow("CRLF lines") << QString(audio).replace(QStringLiteral("\n"), QStringLiteral("\r\n")) << 109
                                << -1;
}

void TestSdpLogic::offeredPayload()
{
    QFETCH(QString, sdp);
    QFETCH(int, audio);
    QFETCH(int, video);
    QCOMPARE(sdp::offeredPayload(sdp, TrackKind::Audio).value_or(-1), audio);
    QCOMPARE(sdp::offeredPayload(sdp, TrackKind::Video).value_or(-1), video);
}

QTEST_GUILESS_MAIN(TestSdpLogic)
#include "tst_sdp_logic.moc"
