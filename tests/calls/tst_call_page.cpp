// The one-to-one call page on a real navigator: it opens with the call, follows the
// service, is driven by keyboard alone, ignores the back key and removes its own route.
#include "call_rig.h"

#include "calls/call_page.h"
#include "calls/round_button.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/video_view.h"
#include "user_input.h"
#include "widgets/text.h"

#include <QApplication>
#include <QTest>
#include <QSignalSpy>

using namespace calltest;
using call_page::Action;

class TestCallPage : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<Rig> m_rig;

    Rig &rig() { return *m_rig; }
    tk::Navigator *nav() { return rig().root->navigator(); }
    CallPage *page() { return qobject_cast<CallPage *>(nav()->top()); }

    void key(int k)
    {
        QVERIFY(QApplication::focusWidget());
        palvo::test::input::key(rig().root.get(), Qt::Key(k));
    }
    static QString focusedName()
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        const QString missing = FixtureServer::missingReason();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        tk::Navigator::setAnimationsEnabled(false);
    }

    void init()
    {
        m_rig = std::make_unique<Rig>(m_prefs);
        QVERIFY(rig().connect());
        rig().root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig().root.get()));
    }

    void cleanup() { m_rig.reset(); }

    // An invitation opens the page from wherever the user is; keys alone answer it.
    void keyboardAnswersAndRunsTheCall()
    {
        QVERIFY(rig().ring(true));
        QTRY_VERIFY(page());
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(page()->statusText(), QString("Incoming video call"));
        QVERIFY(!page()->showsLocalPreview()); // not while it rings here
        QTRY_COMPARE(focusedName(), QString("call:decline"));
        key(Qt::Key_Tab);
        QCOMPARE(focusedName(), QString("call:accept"));
        QCOMPARE(page()->control(Action::Accept)->accessibleName(), QString("Accept"));
        key(Qt::Key_Return);
        QTRY_COMPARE(rig().sentNames(), QStringList{"call_accept"});
        QCOMPARE(page()->statusText(), QString("Connecting..."));
        QVERIFY(page()->showsLocalPreview());
        for (auto a : {Action::Mic, Action::Camera, Action::Flip, Action::End})
            QVERIFY(page()->control(a));

        // Space on the camera: it goes off, Flip goes away and the keyboard stays on it.
        while (focusedName() != QLatin1String("call:camera"))
            key(Qt::Key_Tab);
        key(Qt::Key_Space);
        QVERIFY(!rig().service->camOn());
        QCOMPARE(page()->control(Action::Camera)->caption(), QString("Camera off"));
        QVERIFY(!page()->control(Action::Flip));
        QCOMPARE(focusedName(), QString("call:camera"));

        while (focusedName() != QLatin1String("call:end"))
            key(Qt::Key_Tab);
        key(Qt::Key_Enter);
        QCOMPARE(rig().service->phase(), CallPhase::ended);
        QVERIFY(!page()->control(Action::End)); // the ended phase shows no buttons
        QTRY_COMPARE(nav()->depth(), 1);
        QVERIFY(!rig().service->pageOpen());
    }

    // The back key does not leave a call.
    void backKeyDoesNothing()
    {
        QVERIFY(rig().placeCall(false));
        QTRY_VERIFY(page());
        // Wherever the focus is on the page, Escape is pressed twice, as an impatient user would.
        palvo::test::input::key(rig().root.get(), Qt::Key_Escape);
        palvo::test::input::key(rig().root.get(), Qt::Key_Escape);
        QTest::qWait(50);
        QVERIFY(page());
        QCOMPARE(rig().service->phase(), CallPhase::outgoing);
        QCOMPARE(page()->statusText(), QString("Ringing..."));
    }

    // The page takes out its own route, not whatever is on top.
    void pageRemovesOnlyItsOwnRoute()
    {
        QVERIFY(rig().placeCall(false));
        QTRY_VERIFY(page());
        QPointer<QWidget> above = new QWidget;
        nav()->push(above, tk::Transition::None);
        QCOMPARE(nav()->depth(), 3);
        QVERIFY(rig().deliver("call_rejected", rig().from()));
        QTRY_COMPARE(nav()->depth(), 2);
        QCOMPARE(nav()->top(), above.data());
        QCOMPARE(nav()->pages().first(), rig().home.data());
        QVERIFY(!rig().service->pageOpen());
        // The next call opens a page again.
        QVERIFY(rig().ring(false));
        QTRY_VERIFY(page());
    }

    // A call that starts the moment the last page took out its route (before that page's
    // waiter ran) still gets a page.
    void callRightAfterThePageWentGetsAPage()
    {
        QVERIFY(rig().placeCall(false));
        QTRY_VERIFY(page());
        QPointer<QWidget> first = page();
        bool started = false;
        connect(nav(), &tk::Navigator::topChanged, this, [&](QWidget *top) {
            if (top == rig().home && !started) {
                started = true;
                rig().service->startCall("4915556666", "Eda", false);
            }
        });
        QVERIFY(palvo::test::input::click(page(), "End"));
        QTRY_VERIFY(started);
        QVERIFY(rig().service->pageOpen());
        QVERIFY(page() && page() != first);
        QCOMPARE(nav()->depth(), 2);
        QTest::qWait(100);
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(page()->statusText(), QString("Ringing..."));
    }

    // The ended phase shows the reason and no buttons, then the page goes.
    void endReasonThenClose()
    {
        QVERIFY(rig().placeCall(false));
        QTRY_VERIFY(page());
        QPointer<CallPage> shown = page();
        QVERIFY(rig().deliver("call_unavailable", QJsonObject{{"reason", "busy"}}));
        QCOMPARE(shown->statusText(), QString("Bea is busy"));
        QVERIFY(!shown->control(Action::Mic) && !shown->control(Action::End));
        QTRY_VERIFY(!shown || !tk::Navigator::isOpen(shown));
    }

    // A page built while nothing rings removes itself after its first frame.
    void idleServiceClosesAFreshPage()
    {
        QPointer<CallPage> stray = new CallPage(rig().service.get());
        nav()->push(stray, tk::Transition::None);
        QTRY_COMPARE(nav()->depth(), 1);
    }

    // A screen reader finds every control of the page named and pressable, while it rings,
    // once it runs with video and once it runs as a voice call.
    void screenReaderSeesEveryPhase()
    {
        const auto check = [this](const char *when) {
            const QStringList problems = tk::testing::accessibilityProblems(page());
            QVERIFY2(problems.isEmpty(), qPrintable(QString::fromLatin1(when) + u'\n' + problems.join(u'\n')));
        };
        QVERIFY(rig().ring(true));
        QTRY_VERIFY(page());
        check("ringing");
        QVERIFY(palvo::test::input::click(page(), "Accept"));
        QVERIFY(rig().connectMedia());
        check("video call");
        QVERIFY(palvo::test::input::click(page(), "End"));
        QTRY_COMPARE(nav()->depth(), 1);
        QVERIFY(rig().placeAndAccept(false));
        QTRY_VERIFY(page());
        QVERIFY(rig().connectMedia());
        check("voice call");
    }

    // Video fills the page once connected; a voice call never shows any.
    void videoLayers()
    {
        QVERIFY(rig().placeAndAccept(true));
        QTRY_VERIFY(page());
        QVERIFY(page()->showsLocalPreview());
        QVERIFY(!page()->showsRemoteVideo());
        rig().pc()->emitRemoteTrack(palvo::rtc::TrackKind::Video);
        QVERIFY(!page()->showsRemoteVideo()); // not before connected
        QVERIFY(rig().connectMedia());
        QVERIFY(page()->showsRemoteVideo());
        auto *remote = page()->findChild<tk::VideoView *>("call:remoteVideo");
        QCOMPARE(remote->renderer(), rig().service->remoteRenderer());
        QCOMPARE(remote->geometry(), page()->rect());
        QTRY_COMPARE(page()->statusText(), QString("00:01"));
        QVERIFY(palvo::test::input::click(page(), "End"));
        QTRY_COMPARE(nav()->depth(), 1);

        QVERIFY(rig().placeAndAccept(false));
        QTRY_VERIFY(page());
        rig().pc()->emitRemoteTrack(palvo::rtc::TrackKind::Audio);
        QVERIFY(rig().connectMedia());
        QVERIFY(!page()->showsRemoteVideo());
        QVERIFY(!page()->showsLocalPreview());
        QVERIFY(!page()->control(Action::Camera) && !page()->control(Action::Flip));
    }

    // Over a white picture every control still stands out (a shade lies under the row),
    // and a peer whose camera goes off (black frames) shows as their avatar and name.
    void videoStaysLegibleAndACameraOffShowsWhoItIs()
    {
        QVERIFY(rig().placeAndAccept(true));
        QTRY_VERIFY(page());
        auto *remote = static_cast<palvo::rtc::FakeTrack *>(rig().pc()->emitRemoteTrack(palvo::rtc::TrackKind::Video));
        QImage white(640, 480, QImage::Format_RGB32);
        white.fill(Qt::white);
        remote->pushFrame(white);
        QVERIFY(rig().connectMedia());
        QVERIFY(page()->showsRemoteVideo());
        QTRY_VERIFY(!page()->showsPeerFace());
        RoundButton *mic = page()->control(Action::Mic);
        QVERIFY(mic && mic->isVisible());
        QVERIFY(!page()->findChild<tk::VideoView *>("call:remoteVideo")->isHidden());
        const QImage shown = page()->grab().toImage();
        // Inside the circle, beside the icon: no longer the picture's white.
        const QPoint inCircle = mic->mapTo(page(), QPoint(mic->width() / 2 - 26, 3 + 32));
        const QColor fill = shown.pixelColor(inCircle);
        QVERIFY2(qGray(fill.rgb()) < 200, qPrintable(fill.name()));

        QImage black(640, 480, QImage::Format_RGB32);
        black.fill(Qt::black);
        for (int i = 0; i < 10; ++i)
            remote->pushFrame(black);
        QTRY_VERIFY(page()->showsPeerFace());
        auto *name = page()->findChild<Text *>(QStringLiteral("call:name"));
        QVERIFY(name && name->isVisible());
        QCOMPARE(name->shownText(), QStringLiteral("Bea"));
        remote->pushFrame(white);
        QTRY_VERIFY(!page()->showsPeerFace());
    }
};

QTEST_MAIN(TestCallPage)
#include "tst_call_page.moc"
