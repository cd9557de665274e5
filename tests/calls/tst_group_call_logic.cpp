// What the group call page shows: its status line, its buttons and where its tiles go.
#include "calls/group_call_page_logic.h"

#include <QTest>
#include <QSignalSpy>

using namespace group_call_page;
using call_page::Action;

// QTest::addColumn and QFETCH can only hold types known to QMetaType, so the phase enum must be
// declared here before the data rows use it.
Q_DECLARE_METATYPE(GroupCallPhase)

class TestGroupCallLogic : public QObject {
    Q_OBJECT
private slots:
    // The members column excludes the user, so 3 members read "4 people". The seconds show as
    // minutes and seconds without an hour part: 75 reads 01:15 and 6000 reads 100:00.
    void statusLine_data()
    {
        QTest::addColumn<GroupCallPhase>("phase");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<int>("members");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("expected");
        // An unconfirmed join reads "Connecting..." whatever the member count or time.
        QTest::newRow("not confirmed") << GroupCallPhase::active << false << 2 << 0 << "Connecting...";
        QTest::newRow("alone, 7 s") << GroupCallPhase::active << true << 0 << 7 << "Waiting for others to join · 00:07";
        QTest::newRow("three members") << GroupCallPhase::active << true << 3 << 75 << "4 people · 01:15";
        QTest::newRow("100 minutes") << GroupCallPhase::active << true << 1 << 6000 << "2 people · 100:00";
        // Once ended, the line is the view's endReason, which statusLine sets to "Call ended".
        QTest::newRow("ended") << GroupCallPhase::ended << true << 1 << 9 << "Call ended";
    }
    void statusLine()
    {
        QFETCH(GroupCallPhase, phase);
        QFETCH(bool, joined);
        QFETCH(int, members);
        QFETCH(int, seconds);
        QFETCH(QString, expected);
        View v;
        v.phase = phase;
        v.joined = joined;
        v.members = members;
        v.seconds = seconds;
        // endReason is set for every row, and only the ended row reads it.
        v.endReason = QStringLiteral("Call ended");
        QCOMPARE(group_call_page::statusLine(v), expected);
    }

    // Camera and Flip appear only for a video call with a camera. A voice call hides them even
    // with a camera track. With the camera off, Flip goes and the Camera caption reads "Camera
    // off".
    void controls_data()
    {
        QTest::addColumn<GroupCallPhase>("phase");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("hasCamera");
        QTest::addColumn<bool>("camOn");
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("voice") << GroupCallPhase::active << false << false << false << true << QStringList{"Mic", "Leave"};
        QTest::newRow("voice with a camera track") << GroupCallPhase::active << false << true << true << true
                                                   << QStringList{"Mic", "Leave"};
        QTest::newRow("video") << GroupCallPhase::active << true << true << true << true
                               << QStringList{"Mic", "Camera", "Flip", "Leave"};
        QTest::newRow("video, camera off, muted") << GroupCallPhase::active << true << true << false << false
                                                  << QStringList{"Muted", "Camera off", "Leave"};
        QTest::newRow("video without camera") << GroupCallPhase::active << true << false << false << true
                                              << QStringList{"Mic", "Leave"};
        // An ended call shows no buttons at all, so the Leave check below is skipped for it.
        QTest::newRow("ended") << GroupCallPhase::ended << true << true << true << true << QStringList{};
    }
    void controls()
    {
        QFETCH(GroupCallPhase, phase);
        QFETCH(bool, video);
        QFETCH(bool, hasCamera);
        QFETCH(bool, camOn);
        QFETCH(bool, micOn);
        QFETCH(QStringList, captions);
        View v;
        v.phase = phase;
        v.video = video;
        v.hasCamera = hasCamera;
        v.camOn = camOn;
        v.micOn = micOn;
        QStringList shown;
        const auto list = group_call_page::controls(v);
        for (const auto &c : list)
            shown << c.caption;
        QCOMPARE(shown, captions);
        // In every non-empty list, Leave comes last and is drawn red.
        if (!list.isEmpty()) {
            QCOMPARE(list.last().action, Action::Leave);
            QCOMPARE(list.last().look, call_page::Look::Red);
        }
    }

    // The layout keeps an 8 px margin and an 8 px gap. For 400 x 300 with two tiles, each width is
    // (400 - 16 - 8) / 2 = 188 and the height is 300 - 16 = 284. ratio is one tile's width over
    // its height.
    void grid_data()
    {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QList<QRect>>("rects");
        QTest::addColumn<double>("ratio");
        QTest::newRow("alone fills it") << 1 << QSize(400, 600) << QList<QRect>{{8, 8, 384, 584}} << 384.0 / 584;
        QTest::newRow("two side by side")
            << 2 << QSize(400, 300) << QList<QRect>{{8, 8, 188, 284}, {204, 8, 188, 284}} << 188.0 / 284;
        // Three tiles use a 2 x 2 grid. The third sits at y = 8 + 288 + 8 = 304 in the left column
        // and is not widened across the row.
        QTest::newRow("three: 2x2, last row half")
            << 3 << QSize(400, 600) << QList<QRect>{{8, 8, 188, 288}, {204, 8, 188, 288}, {8, 304, 188, 288}}
            << 188.0 / 288;
        QTest::newRow("four: 2x2") << 4 << QSize(1280, 520)
                                   << QList<QRect>{{8, 8, 628, 248}, {644, 8, 628, 248}, {8, 264, 628, 248},
                                                   {644, 264, 628, 248}}
                                   << 628.0 / 248;
        // When the area is smaller than the margins, sizes clamp to 0. The second tile still steps
        // by the gap to x 16, and the ratio falls back to 1.0.
        QTest::newRow("no room") << 2 << QSize(20, 10) << QList<QRect>{{8, 8, 0, 0}, {16, 8, 0, 0}} << 1.0;
    }
    void grid()
    {
        QFETCH(int, tiles);
        QFETCH(QSize, area);
        QFETCH(QList<QRect>, rects);
        QFETCH(double, ratio);
        QCOMPARE(tileRects(tiles, area), rects);
        // The ratio is compared exactly, so it must be computed as the same division of the tile's
        // integer sides.
        QCOMPARE(tileRatio(tiles, area), ratio);
    }

    void tileContent()
    {
        // The first flag false gives "Connecting...". When it is true, a video call (second flag
        // true) reads "No camera" and a voice call reads nothing.
        QCOMPARE(memberCaption(false, true), QString("Connecting..."));
        QCOMPARE(memberCaption(true, true), QString("No camera"));
        QCOMPARE(memberCaption(true, false), QString());
        View v;
        v.video = true;
        v.camOn = true;
        v.hasCamera = true;
        QVERIFY(showsOwnVideo(v, true));
        QVERIFY(!showsOwnVideo(v, false));
        // With the camera off, the own video is hidden even when the second argument is true.
        v.camOn = false;
        QVERIFY(!showsOwnVideo(v, true));
        QVERIFY(showsMemberVideo(true, true, true, false));
        // The member's video shows only with the first flag true and the last flag false.
        QVERIFY(!showsMemberVideo(false, true, true, false));
        QVERIFY(!showsMemberVideo(true, true, true, true));
    }
};

// Only pure functions are tested here, so no QApplication is created.
QTEST_APPLESS_MAIN(TestGroupCallLogic)
#include "tst_group_call_logic.moc"
