// The calls' pure parts as tables: reading every event shape, the signal data, the
// texts of the call page and of the Calls tab.
#include "calls/call_format.h"
#include "calls/call_page_logic.h"
#include "calls/call_protocol.h"

#include <QJsonDocument>
#include <QTest>
#include <QSignalSpy>

using namespace call_protocol;

namespace {

// Table rows hold any JSON value as text, so "null" becomes QJsonValue::Null here, which differs
// from the Undefined value a missing key gives (tested separately below).
QJsonValue json(const char *text)
{
    // Wrapped so scalars parse too.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

} // namespace

// Each slot ending in _data fills a table, and QTest runs the slot of the same name once per row,
// fetching that row's columns with QFETCH.
class TestCallLogic : public QObject {
    Q_OBJECT

private slots:
    // Only the literal JSON true counts: the string "true", the number 1, null and an empty object
    // all read as false.
    void flagIsOnlyTheBooleanTrue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("flag");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("string true") << "\"true\"" << false;
        QTest::newRow("one") << "1" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("object") << "{}" << false;
    }
    void flagIsOnlyTheBooleanTrue()
    {
        QFETCH(QString, value);
        QFETCH(bool, flag);
        QCOMPARE(call_protocol::flag(json(value.toUtf8())), flag);
        // Checked on every row because it does not depend on the row: a missing value (Undefined)
        // is false too.
        QCOMPARE(call_protocol::flag(QJsonValue(QJsonValue::Undefined)), false);
    }

    // The columns are plain QString and int, so "-" and -1 stand for an absent sdpMid or
    // sdpMLineIndex; signalData compares them through value_or with the same placeholders.
    void signalData_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("status");   // SignalRead::Status
        QTest::addColumn<QString>("text"); // sdp or candidate line
        QTest::addColumn<QString>("mid");  // "-" for none
        QTest::addColumn<int>("index");    // -1 for none
        // The statuses are stored as int so that they fit an int column; signalData casts the read
        // status back to int to compare.
        const int ok = int(SignalRead::Status::Ok), ignored = int(SignalRead::Status::Ignored),
                  bad = int(SignalRead::Status::Malformed);
        QTest::newRow("offer") << R"({"type":"offer","sdp":"v=0"})" << ok << "v=0"
                               << "-" << -1;
        // A null sdp reads as Ok with empty text, while a number or an object in its place is
        // Malformed.
        QTest::newRow("answer with null sdp") << R"({"type":"answer","sdp":null})" << ok << ""
                                              << "-" << -1;
        QTest::newRow("sdp as a number") << R"({"type":"offer","sdp":7})" << bad << ""
                                         << "-" << -1;
        QTest::newRow("sdp as an object") << R"({"type":"answer","sdp":{}})" << bad << ""
                                          << "-" << -1;
        QTest::newRow("candidate")
            << R"({"type":"candidate","candidate":"candidate:1","sdpMid":"0","sdpMLineIndex":1})" << ok
            << "candidate:1"
            << "0" << 1;
        // A fractional index is truncated, not rounded: 0.0 gives 0 and 1.9 gives 1.
        QTest::newRow("index 0.0 is 0")
            << R"({"type":"candidate","candidate":"c","sdpMLineIndex":0.0})" << ok << "c"
            << "-" << 0;
        QTest::newRow("fraction truncated")
            << R"({"type":"candidate","candidate":"c","sdpMLineIndex":1.9})" << ok << "c"
            << "-" << 1;
        // A null index stays absent, shown as -1, while the given mid "a" is kept.
        QTest::newRow("null index stays null")
            << R"({"type":"candidate","candidate":"c","sdpMid":"a","sdpMLineIndex":null})" << ok << "c"
            << "a" << -1;
        // An index given as text, or one too large for an int such as 1e300, makes the whole
        // signal Malformed instead of being converted or wrapped.
        QTest::newRow("index as text")
            << R"({"type":"candidate","candidate":"c","sdpMLineIndex":"0"})" << bad << ""
            << "-" << -1;
        QTest::newRow("index beyond int")
            << R"({"type":"candidate","candidate":"c","sdpMLineIndex":1e300})" << bad << ""
            << "-" << -1;
        QTest::newRow("mid as a number") << R"({"type":"candidate","candidate":"c","sdpMid":0})" << bad << ""
                                         << "-" << -1;
        QTest::newRow("candidate as a bool") << R"({"type":"candidate","candidate":true})" << bad << ""
                                             << "-" << -1;
        // A null candidate is Ok with empty text, unlike a boolean candidate, which is Malformed.
        QTest::newRow("null candidate") << R"({"type":"candidate","candidate":null})" << ok << ""
                                        << "-" << -1;
        // An unknown or missing type is Ignored before any field is checked, so the wrong-typed
        // sdp 5 does not make it Malformed.
        QTest::newRow("unknown type") << R"({"type":"bye","sdp":5})" << ignored << ""
                                      << "-" << -1;
        QTest::newRow("type missing") << R"({"sdp":"v=0"})" << ignored << ""
                                      << "-" << -1;
    }
    void signalData()
    {
        QFETCH(QString, data);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QString, mid);
        QFETCH(int, index);
        const SignalRead read = readSignal(QJsonDocument::fromJson(data.toUtf8()).object());
        QCOMPARE(int(read.status), status);
        // For rows that are not Ok only the status is compared, so their text, mid and index
        // columns are fillers.
        if (read.status != SignalRead::Status::Ok)
            return;
        // Candidate rows compare the three candidate fields; offer and answer rows compare only
        // the sdp.
        if (read.signal.type == CallSignal::Type::Candidate) {
            QCOMPARE(read.signal.candidate.candidate, text);
            QCOMPARE(read.signal.candidate.sdpMid.value_or("-"), mid);
            QCOMPARE(read.signal.candidate.sdpMLineIndex.value_or(-1), index);
        } else {
            QCOMPARE(read.signal.sdp, text);
        }
    }

    // An absent sdpMid goes out as an explicit JSON null, and reading that output back gives
    // nullopt and index 0 again.
    void signalsGoOutAsTheyCameIn()
    {
        palvo::rtc::IceCandidate c{"candidate:9 1 udp 5 10.0.0.1 9 typ host", std::nullopt, 0};
        const QJsonObject out = CallSignal::fromCandidate(c).toJson();
        QCOMPARE(out, QJsonDocument::fromJson(
                          R"({"type":"candidate","candidate":"candidate:9 1 udp 5 10.0.0.1 9 typ host",
                                                  "sdpMid":null,"sdpMLineIndex":0})")
                          .object());
        const SignalRead back = readSignal(out);
        QCOMPARE(int(back.status), int(SignalRead::Status::Ok));
        QCOMPARE(back.signal.candidate.sdpMLineIndex, std::optional<int>(0));
        QVERIFY(!back.signal.candidate.sdpMid);
        // These pin the outgoing envelopes: signal puts the payload under "data" with "to", and
        // invite carries "to" and "video".
        QCOMPARE(CallSignal::answer("x").toJson(), (QJsonObject{{"type", "answer"}, {"sdp", "x"}}));
        QCOMPARE(signal("491", CallSignal::offer("o")),
                 (QJsonObject{{"to", "491"}, {"data", QJsonObject{{"type", "offer"}, {"sdp", "o"}}}}));
        QCOMPARE(invite("491", false), (QJsonObject{{"to", "491"}, {"video", false}}));
        // QJsonObject keeps its keys sorted, so the expected list is alphabetical, whatever order
        // groupSignal inserts them in.
        QCOMPARE(groupSignal("g1", "491", CallSignal::answer("a")).keys(),
                 (QStringList{"data", "groupId", "to"}));
    }

    // isBusy is true only for an object whose reason is exactly lowercase "busy"; "Busy", a bare
    // string and null all count as not busy.
    void unavailable_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("busy");
        QTest::newRow("busy") << R"({"reason":"busy"})" << true;
        QTest::newRow("offline") << R"({"reason":"offline"})" << false;
        QTest::newRow("no reason") << "{}" << false;
        QTest::newRow("Busy is not busy") << R"({"reason":"Busy"})" << false;
        QTest::newRow("a bare string") << R"("busy")" << false;
        QTest::newRow("null") << "null" << false;
    }
    void unavailable()
    {
        QFETCH(QString, payload);
        QFETCH(bool, busy);
        QCOMPARE(isBusy(json(payload.toUtf8())), busy);
    }

    void senders_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("from"); // "<none>" for no sender
        QTest::newRow("text") << R"({"from":"4915550002"})"
                              << "4915550002";
        // 919876543210 does not fit a 32-bit int, so this row checks that a numeric sender keeps
        // all its digits when turned into text.
        QTest::newRow("long number") << R"({"from":919876543210})"
                                     << "919876543210";
        QTest::newRow("missing") << "{}"
                                 << "";
        QTest::newRow("not an object") << R"(["4915550002"])"
                                       << "<none>";
    }
    void senders()
    {
        QFETCH(QString, payload);
        QFETCH(QString, from);
        QCOMPARE(senderOf(json(payload.toUtf8())).value_or("<none>"), from);
    }

    // The group readers, used by the group calls.
    void groupReaders()
    {
        // A numeric groupId 12 becomes "12", "yes" is not a boolean so video is false, and count
        // 3.7 is truncated to 3.
        auto state = readGroupState(json(R"({"groupId":12,"active":true,"video":"yes","count":3.7})"));
        QVERIFY(state);
        QCOMPARE(state->groupId, QString("12"));
        QVERIFY(state->active);
        QVERIFY(!state->video);
        QCOMPARE(state->count, 3);
        // A null, missing, text or boolean count reads as 0 rather than rejecting the state.
        for (const char *count : {R"({"count":null})", "{}", R"({"count":"4"})", R"({"count":true})"})
            QCOMPARE(readGroupState(json(count))->count, 0);
        // Only a non-object payload yields no state at all.
        QVERIFY(!readGroupState(json("[1]")));

        // Of the four peers, the bare string and the null are skipped; the numeric phone 492
        // becomes "492" and, with no name given, also serves as the name.
        auto joined = readGroupJoined(json(
            R"({"groupId":"g","video":true,"peers":[{"phone":"491","name":"Ann"},"491999",{"phone":492},null]})"));
        QVERIFY(joined);
        QCOMPARE(joined->peers.size(), 2); // the string and the null are skipped
        QCOMPARE(joined->peers.at(0).name, QString("Ann"));
        QCOMPARE(joined->peers.at(1).phone, QString("492"));
        QCOMPARE(joined->peers.at(1).name, QString("492"));
        // Peers that are not an array give an empty list, but the joined event itself is still
        // read.
        QVERIFY(readGroupJoined(json(R"({"groupId":"g","peers":"none"})"))->peers.isEmpty());

        // A null name falls back to the phone, as a missing name does for joined peers.
        auto peer = readGroupPeer(json(R"({"groupId":"g","phone":"491","name":null})"));
        QCOMPARE(peer->peer.name, QString("491"));
        // Group signal data that is a string rejects the event, while a numeric sender is turned
        // into text.
        QVERIFY(!readGroupSignal(json(R"({"groupId":"g","from":"491","data":"offer"})")));
        QCOMPARE(readGroupSignal(json(R"({"groupId":"g","from":491,"data":{"type":"offer"}})"))->from,
                 QString("491"));

        QCOMPARE(readGroupError(json(R"({"message":"Call is full"})")), QString("Call is full"));
        // A null message, or a payload that is not an object, gives an empty error text.
        QCOMPARE(readGroupError(json(R"({"message":null})")), QString());
        QCOMPARE(readGroupError(json(R"("Call is full")")), QString());
    }

    // One ICE server with two STUN URLs on port 19302 and unified-plan semantics; audio is
    // requested even for a voice call.
    void configuration()
    {
        const auto c = iceConfiguration();
        QCOMPARE(c.sdpSemantics, QString("unified-plan"));
        QCOMPARE(c.iceServers.size(), 1);
        QCOMPARE(c.iceServers.first().urls.size(), 2);
        for (const auto &url : c.iceServers.first().urls)
            QVERIFY2(url.startsWith("stun:") && url.endsWith(":19302"), qPrintable(url));
        QCOMPARE(mediaConstraints(true).video, true);
        QCOMPARE(mediaConstraints(false).audio, true);
    }

    // Minutes are never carried into hours: 3600 s gives "60:00" and 6000 s gives "100:00";
    // negative input clamps to "00:00".
    void minutesSeconds_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "00:00";
        QTest::newRow("75 s") << 75 << "01:15";
        QTest::newRow("an hour") << 3600 << "60:00";
        QTest::newRow("6000 s") << 6000 << "100:00";
        QTest::newRow("negative") << -5 << "00:00";
    }
    void minutesSeconds()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(call_format::minutesSeconds(seconds), text);
    }

    // Below a minute only seconds appear; from 60 s on, the seconds are always shown, even when
    // zero: 125 s is 2 × 60 + 5, so "2m 5s".
    void durations_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("7 s") << 7 << "7s";
        QTest::newRow("59 s") << 59 << "59s";
        QTest::newRow("60 s") << 60 << "1m 0s";
        QTest::newRow("125 s") << 125 << "2m 5s";
    }
    void durations()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(call_format::duration(seconds), text);
    }

    // now is fixed so that no row depends on the clock. Days are calendar days, not spans of 24
    // hours: 00:01 on the 9th is 24 h 29 min before now and still "Yesterday"; a week back uses
    // dd/MM/yyyy; 31 December against 1 January is "Yesterday" across the year.
    void when_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2025, 3, 10), QTime(0, 30));
        QTest::newRow("today") << QDateTime(QDate(2025, 3, 10), QTime(0, 5)) << now << "Today, 00:05";
        QTest::newRow("yesterday late")
            << QDateTime(QDate(2025, 3, 9), QTime(23, 59)) << now << "Yesterday, 23:59";
        QTest::newRow("yesterday early")
            << QDateTime(QDate(2025, 3, 9), QTime(0, 1)) << now << "Yesterday, 00:01";
        QTest::newRow("older") << QDateTime(QDate(2025, 3, 3), QTime(9, 5)) << now << "03/03/2025, 09:05";
        QTest::newRow("across a year") << QDateTime(QDate(2024, 12, 31), QTime(21, 0))
                                       << QDateTime(QDate(2025, 1, 1), QTime(8, 0)) << "Yesterday, 21:00";
    }
    void when()
    {
        QFETCH(QDateTime, at);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QCOMPARE(call_format::when(at.toMSecsSinceEpoch(), now), text);
    }

    // Direction comes from "out" and "ok": an answered call shows its duration, an unanswered
    // outgoing call shows "No answer", and an unanswered incoming call shows "Missed".
    void logRows_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<bool>("video");
        QTest::newRow("connected")
            << R"({"phone":"491","name":"Ann","video":true,"out":false,"ok":true,"sec":125})"
            << "Ann"
            << "call_received"
            << " · 2m 5s" << true;
        QTest::newRow("placed, declined") << R"({"phone":"491","name":"Ann","out":true,"ok":false,"sec":0})"
                                          << "Ann"
                                          << "call_made"
                                          << " · No answer" << false;
        QTest::newRow("missed") << R"({"phone":"491","name":"Ann","out":false,"ok":false})"
                                << "Ann"
                                << "call_missed"
                                << " · Missed" << false;
        // With no name the title is the phone, numeric 491 shown as "491"; a missing "out" counts
        // as incoming, and a null duration as 0s.
        QTest::newRow("no name: the phone") << R"({"phone":491,"ok":true,"sec":null})"
                                            << "491"
                                            << "call_received"
                                            << " · 0s" << false;
        // Flags given as text or numbers count as false, so this row reads as an incoming missed
        // voice call.
        QTest::newRow("flags as text count for nothing")
            << R"({"phone":"491","name":"Ann","video":"true","out":1,"ok":"true"})"
            << "Ann"
            << "call_missed"
            << " · Missed" << false;
    }
    void logRows()
    {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(QString, tail);
        QFETCH(bool, video);
        const auto row = call_format::logRow(QJsonDocument::fromJson(entry.toUtf8()).object());
        QCOMPARE(row.title, title);
        QCOMPARE(row.directionIcon(), icon);
        QCOMPARE(row.video, video);
        // Only the tail is compared, because the subtitle's leading part is built from the current
        // time and changes between runs.
        const QString subtitle = call_format::logSubtitle(row, QDateTime::currentDateTime());
        QVERIFY2(subtitle.endsWith(tail), qPrintable(subtitle));
    }

    // Captions follow phase, video and the mic and camera states: Flip shows only while the camera
    // is on, and the ended phase shows no buttons.
    void pageControls_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<bool>("camOn");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("status");
        // The phase enum is cast to int to fit the table's int column; pageControls casts it back.
        const auto p = [](CallPhase phase) { return int(phase); };
        QTest::newRow("ringing here, voice") << p(CallPhase::incoming) << false << true << false
                                             << QStringList{"Decline", "Accept"} << "Incoming voice call";
        QTest::newRow("ringing here, video") << p(CallPhase::incoming) << true << true << true
                                             << QStringList{"Decline", "Accept"} << "Incoming video call";
        QTest::newRow("ringing out, voice")
            << p(CallPhase::outgoing) << false << true << false << QStringList{"Mic", "End"} << "Ringing...";
        QTest::newRow("connecting, video") << p(CallPhase::connecting) << true << true << true
                                           << QStringList{"Mic", "Camera", "Flip", "End"} << "Connecting...";
        QTest::newRow("camera off: no flip") << p(CallPhase::connected) << true << false << false
                                             << QStringList{"Muted", "Camera off", "End"} << "01:15";
        QTest::newRow("ended: no buttons")
            << p(CallPhase::ended) << true << true << true << QStringList{} << "Bea is busy";
    }
    void pageControls()
    {
        QFETCH(int, phase);
        QFETCH(bool, video);
        QFETCH(bool, micOn);
        QFETCH(bool, camOn);
        QFETCH(QStringList, captions);
        QFETCH(QString, status);
        call_page::View view;
        view.phase = CallPhase(phase);
        view.video = video;
        view.micOn = micOn;
        view.camOn = camOn;
        // The same seconds and reason go into every row; only the connected row shows 75 s as
        // "01:15", and only the ended row shows the reason.
        view.seconds = 75;
        view.endReason = "Bea is busy";
        QStringList shown;
        for (const auto &c : call_page::controls(view))
            shown << c.caption;
        QCOMPARE(shown, captions);
        QCOMPARE(call_page::statusLine(view), status);
        // On an incoming call the last control is Accept, whose icon tells a video call from a
        // voice call.
        if (phase == int(CallPhase::incoming))
            QCOMPARE(call_page::controls(view).last().icon, video ? QString("videocam") : QString("call"));
    }

    // Remote video needs a connected video call with ready renderers and a remote stream; the
    // local preview shows while ringing out or connecting, but not while ringing here.
    void pageVideo_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("showsRemote");
        QTest::addColumn<bool>("showsLocal");
        QTest::newRow("connected video call")
            << int(CallPhase::connected) << true << true << true << true << true;
        QTest::newRow("voice call never")
            << int(CallPhase::connected) << false << true << true << false << false;
        QTest::newRow("ringing here: no preview")
            << int(CallPhase::incoming) << true << true << false << false << false;
        QTest::newRow("ringing out: preview")
            << int(CallPhase::outgoing) << true << true << false << false << true;
        QTest::newRow("connecting: remote waits")
            << int(CallPhase::connecting) << true << true << true << false << true;
        QTest::newRow("renderers not ready")
            << int(CallPhase::connected) << true << false << true << false << false;
    }
    void pageVideo()
    {
        QFETCH(int, phase);
        QFETCH(bool, video);
        QFETCH(bool, ready);
        QFETCH(bool, remote);
        QFETCH(bool, showsRemote);
        QFETCH(bool, showsLocal);
        call_page::View view;
        view.phase = CallPhase(phase);
        view.video = video;
        view.renderersReady = ready;
        // Set in every row, so the preview result depends only on phase, video and readiness.
        view.hasLocalStream = true;
        view.hasRemoteStream = remote;
        QCOMPARE(call_page::showsRemoteVideo(view), showsRemote);
        QCOMPARE(call_page::showsLocalPreview(view), showsLocal);
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestCallLogic)
#include "tst_call_logic.moc"
