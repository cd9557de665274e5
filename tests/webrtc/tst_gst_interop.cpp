// The GStreamer engine with peers that are not our own client: offers in the shape two
// browsers send (many codecs, their own payload numbers), a peer whose encoders number
// Opus and VP8 otherwise, in both directions, and the candidates browsers trickle.
#include "gst_call_fixture.h"
#include "sdp_logic.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QSignalSpy>

using namespace calltest;

namespace {

QString fixture(const QString &name)
{
    QFile f(QStringLiteral(BROWSER_FIXTURES) + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Browsers end SDP lines with CRLF.
    return QString::fromUtf8(f.readAll())
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

/// The m-section of an SDP for a kind, as text.
QString section(const QString &sdp, const QString &media)
{
    const auto parts = sdp.split(QStringLiteral("m="));
    for (const auto &p : parts)
        if (p.startsWith(media + QLatin1Char(' ')))
            return QStringLiteral("m=") + p;
    return {};
}

struct BrowserCandidate {
    bool use;
    IceCandidate candidate;
};

QList<BrowserCandidate> browserCandidates()
{
    QList<BrowserCandidate> out;
    QFile f(QStringLiteral(BROWSER_FIXTURES "/candidates.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const auto &raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto f4 = line.split(QLatin1Char(' '));
        IceCandidate c;
        c.sdpMid = f4.at(1);
        c.sdpMLineIndex = f4.at(2).toInt();
        c.candidate = f4.mid(3).join(QLatin1Char(' '));
        out.append({f4.at(0) == QLatin1String("use"), c});
    }
    return out;
}

GstEngineOptions numberedAs(int opus, int vp8)
{
    GstEngineOptions o = testOptions();
    o.opusPayload = opus;
    o.vp8Payload = vp8;
    return o;
}

} // namespace

class TestGstInterop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("GST_DEBUG"))
            qputenv("GST_DEBUG", "0");
        if (!GstEngine::elementsAvailable())
            QSKIP("GStreamer WebRTC elements are not installed");
    }

    // Our answer to a browser's offer keeps the browser's numbers for Opus and VP8 and
    // sends our own tracks on the offered m-lines.
    void answersBrowserOffers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("opus");
        QTest::addColumn<int>("vp8");
        QTest::newRow("chrome") << "chrome_offer.sdp" << 111 << 96;
        QTest::newRow("firefox") << "firefox_offer.sdp" << 109 << 120;
    }
    void answersBrowserOffers()
    {
        QFETCH(QString, file);
        QFETCH(int, opus);
        QFETCH(int, vp8);
        const QString offer = fixture(file);
        QVERIFY(!offer.isEmpty());
        Peer b;
        QVERIFY(b.open({true, true}));
        QVERIFY(QCoro::waitFor(b.pc->setRemoteDescription({QStringLiteral("offer"), offer})).ok);
        const auto answer = QCoro::waitFor(b.pc->createAnswer());
        QVERIFY2(answer.ok(), qPrintable(answer.error));
        QVERIFY(QCoro::waitFor(b.pc->setLocalDescription(*answer.value)).ok);
        const QString sdp = answer.value->sdp;
        QCOMPARE(sdp::mediaMids(sdp), (QStringList{"0", "1"})); // no extra receive-only sections

        const QString audio = section(sdp, "audio"), video = section(sdp, "video");
        QVERIFY2(audio.contains(QStringLiteral("a=rtpmap:%1 OPUS/48000/2").arg(opus), Qt::CaseInsensitive),
                 qPrintable(audio));
        QVERIFY2(video.contains(QStringLiteral("a=rtpmap:%1 VP8/90000").arg(vp8)), qPrintable(video));
        for (const QString &m : {audio, video}) {
            QVERIFY2(m.contains("a=sendrecv"), qPrintable(m));
            QVERIFY2(m.contains(QStringLiteral(" msid:%1 ").arg(b.stream->id())), qPrintable(m));
        }
        // Our packets carry the browser's numbers.
        const int sentVideo = sdp::offeredPayload(sdp, TrackKind::Video).value_or(-1);
        QCOMPARE(sentVideo, vp8);
        QTRY_COMPARE(b.gst()->sendPayload(TrackKind::Video), vp8);
        QTRY_COMPARE(b.gst()->sendPayload(TrackKind::Audio), opus);
    }

    // A peer whose encoders number Opus 109 and VP8 120 (as one browser does), in both
    // directions: pictures and sound arrive on both sides.
    void mediaFlowsWithAPeerNumberingOtherwise_data()
    {
        QTest::addColumn<bool>("theyOffer");
        QTest::newRow("they offer, we answer") << true;
        QTest::newRow("we offer, they answer") << false;
    }
    void mediaFlowsWithAPeerNumberingOtherwise()
    {
        QFETCH(bool, theyOffer);
        Peer ours, theirs;
        theirs.engine = std::make_unique<GstEngine>(numberedAs(109, 120));
        QVERIFY(ours.open({true, true}));
        QVERIFY(theirs.open({true, true}));
        const QString offer = theyOffer ? negotiate(theirs, ours) : negotiate(ours, theirs);
        QVERIFY(!offer.isEmpty());
        QVERIFY2(sdp::offeredPayload(offer, TrackKind::Video) == (theyOffer ? 120 : 96), qPrintable(offer));
        QTRY_VERIFY_WITH_TIMEOUT(connected(ours) && connected(theirs), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !ours.remoteView->latestFrame().isNull() && !theirs.remoteView->latestFrame().isNull(), 10000);
        QCOMPARE(ours.remoteView->latestFrame().size(), QSize(320, 240));
        QTRY_VERIFY_WITH_TIMEOUT(ours.remote(TrackKind::Audio) && theirs.remote(TrackKind::Audio), 5000);
        QVERIFY(peakOver(ours.remote(TrackKind::Audio), 1500) > 1000);
        QVERIFY(peakOver(theirs.remote(TrackKind::Audio), 1500) > 1000);
        QCOMPARE(ours.tracks.size(), 2); // one audio, one video: nothing went to a receive-only slot
    }

    // The candidates browsers trickle: TCP and mDNS host names are skipped with a log line
    // and never fail; the call connects over the usable ones.
    void browserCandidates()
    {
        const auto list = ::browserCandidates();
        QCOMPARE(list.size(), 8);
        for (const auto &c : list) {
            const auto check = sdp::checkCandidate(c.candidate.candidate);
            QCOMPARE(check.use == sdp::CandidateUse::Usable, c.use);
            QVERIFY2(check.use != sdp::CandidateUse::Malformed, qPrintable(c.candidate.candidate));
        }
        Peer a, b;
        QVERIFY(a.open({true, true}));
        QVERIFY(b.open({true, true}));
        // Before and after the remote description: neither way fails.
        for (const auto &c : list)
            QVERIFY(QCoro::waitFor(b.pc->addCandidate(c.candidate)).ok);
        QVERIFY(!negotiate(a, b).isEmpty());
        for (const auto &c : list) {
            if (!c.use)
                QTest::ignoreMessage(
                    QtInfoMsg,
                    QRegularExpression("skipped a remote candidate: (a TCP candidate|an mDNS host name)"));
            QVERIFY(QCoro::waitFor(b.pc->addCandidate(c.candidate)).ok);
        }
        QTRY_VERIFY_WITH_TIMEOUT(connected(a) && connected(b), 15000);
    }

    void malformedCandidatesFail_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("no prefix") << "1 1 udp 5 127.0.0.1 9 typ host";
        QTest::newRow("too short") << "candidate:1 1 udp 5 127.0.0.1";
        QTest::newRow("port not a number") << "candidate:1 1 udp 5 127.0.0.1 x typ host";
        QTest::newRow("no typ") << "candidate:1 1 udp 5 127.0.0.1 9 host x";
        QTest::newRow("port out of range") << "candidate:1 1 udp 5 127.0.0.1 70000 typ host";
    }
    void malformedCandidatesFail()
    {
        QFETCH(QString, line);
        Peer a;
        QVERIFY(a.open({true, false}));
        QVERIFY(!QCoro::waitFor(a.pc->addCandidate({line, QStringLiteral("0"), 0})).ok);
    }
};

QTEST_MAIN(TestGstInterop)
#include "tst_gst_interop.moc"
