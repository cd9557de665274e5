// Not a test: renders the call page in each phase and the Calls tab, in light, dark and
// Arabic, narrow and wide, to PNG files (default /tmp/shots/calls, or argv[1]).
#include "call_rig.h"
#include "call_shots.h"
#include "shots.h"

#include "calls/call_log.h"
#include "calls/call_page.h"
#include "calls/calls_tab.h"
#include "core/i18n.h"
#include "start/theme_controller.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QVBoxLayout>

using namespace calltest;
using namespace calltest::shots;
using palvo::shots::save;

namespace {

// Each step leaves the service in the phase the next step starts from: rejected, accepted video,
// connected with a running timer, hung up, then a voice call ended as busy. If the fixture server
// can't be reached, this look gets no pictures at all.
void pageSet(palvo::test::PrefsSandbox &prefs, const QString &suffix, bool dark, const QString &lang,
             QSize size)
{
    // The look and language are set before the Rig exists, so everything the Rig builds is made
    // under them.
    palvo::shots::setLook(dark, lang);
    Rig rig(prefs);
    rig.root->resize(size);
    if (!rig.connect()) {
        qWarning("no fixture server");
        return;
    }
    auto *nav = rig.root->navigator();

    rig.ring(false, QStringLiteral("Anjali Menon"));
    save(rig.root.get(), QStringLiteral("incoming_voice_") + suffix);
    rig.service->reject();
    // The rejected call gets 300 ms to wind down before the next one rings.
    QTest::qWait(300);

    rig.ring(true, QStringLiteral("Anjali Menon"));
    save(rig.root.get(), QStringLiteral("incoming_video_") + suffix);
    rig.service->accept();
    QTest::qWait(50);
    // Taken after accept and a 50 ms wait, once the accepted video call has a local stream with a
    // video track.
    auto *local = rig.service->localStream()->videoTracks().first();
    static_cast<palvo::rtc::FakeTrack *>(local)->pushFrame(picture(0xFF8E6E53, 0xFF2E3A59, {320, 240}));
    save(rig.root.get(), QStringLiteral("connecting_video_") + suffix);
    // A bare offer stands in for the peer's signal. The fake peer connection then emits the remote
    // video track whose frames the page shows.
    rig.deliver(QStringLiteral("call_signal"),
                rig.signal(QJsonObject{{QStringLiteral("type"), QStringLiteral("offer")},
                                       {QStringLiteral("sdp"), QStringLiteral("v=0")}}));
    auto *remote =
        static_cast<palvo::rtc::FakeTrack *>(rig.pc()->emitRemoteTrack(palvo::rtc::TrackKind::Video));
    remote->pushFrame(picture(0xFF3C6E91, 0xFFB5835A, {640, 480}));
    // Once media is up, the wait lets the call timer pass three seconds so the connected picture
    // shows a running time. The picture is saved even if the wait times out.
    rig.connectMedia();
    (void)QTest::qWaitFor([&] { return rig.service->seconds() >= 3; });
    save(rig.root.get(), QStringLiteral("connected_video_") + suffix);
    // A bright picture (a white wall, a sunny window) under the controls.
    QImage bright(640, 480, QImage::Format_RGB32);
    bright.fill(QColor(0xFFFDFDFB));
    remote->pushFrame(bright);
    save(rig.root.get(), QStringLiteral("connected_bright_") + suffix);
    // The peer turns the camera off: black frames.
    QImage black(640, 480, QImage::Format_RGB32);
    black.fill(Qt::black);
    // Ten frames in a row, all black, before the picture is taken.
    for (int i = 0; i < 10; ++i)
        remote->pushFrame(black);
    save(rig.root.get(), QStringLiteral("peer_camera_off_") + suffix);
    // A normal frame comes back first, so the muted picture shows remote video and not the black
    // frames.
    remote->pushFrame(picture(0xFF3C6E91, 0xFFB5835A, {640, 480}));
    rig.service->toggleMic();
    rig.service->toggleCam();
    save(rig.root.get(), QStringLiteral("connected_muted_") + suffix);
    // Waiting for depth 1 means the call page has left the navigator before the next call is
    // placed.
    rig.service->hangUp();
    (void)QTest::qWaitFor([&] { return nav->depth() == 1; });

    rig.placeCall(false);
    save(rig.root.get(), QStringLiteral("outgoing_voice_") + suffix);
    rig.deliver(QStringLiteral("call_unavailable"),
                QJsonObject{{QStringLiteral("reason"), QStringLiteral("busy")}});
    // The busy reason arrives while the outgoing call is still ringing, which gives the ended page
    // with its reason.
    save(rig.root.get(), QStringLiteral("ended_busy_") + suffix, 50);
}

// Fills the call log with five entries of fixed ages and shows the Calls tab alone in a bare
// frame. It saves the tab, then clears the log and saves the same frame empty.
void tabSet(palvo::test::PrefsSandbox &prefs, const QString &suffix, bool dark, const QString &lang,
            QSize size)
{
    palvo::shots::setLook(dark, lang);
    prefs.fresh();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The age is in minutes, and the duration is in seconds. A null name makes the log entry carry
    // the phone number as its name.
    struct E {
        const char *phone, *name;
        bool video, out, ok;
        int sec;
        qint64 ago;
    };
    // The ages are 5 and 40 minutes, 1.5 hours, 26 hours (60 × 26 = 1560 min) and 9 days. The last
    // duration, 3725 s, is 1 h 2 min 5 s. The missed and failed calls have 0 s.
    const E list[] = {
        {"919847012345", "Anjali Menon", false, false, true, 125, 5},
        {"971501234567", "Omar Haddad", true, true, false, 0, 40},
        {"447700900123", "Priya Raman", false, false, false, 0, 90},
        {"919812233445", nullptr, true, true, true, 59, 60 * 26},
        {"966501112233", "فاطمة السيد", false, false, true, 3725, 60 * 24 * 9},
    };
    // Entries go in oldest first, from the 9-day one down to the 5-minute one. Each add sees a
    // clock pinned to its own age: ago 40 gives now − 40 × 60 × 1000 = now − 2,400,000 ms.
    for (int i = int(std::size(list)) - 1; i >= 0; --i) {
        const E &e = list[i];
        // The lambda captures now and the entry by value, so it stays valid after this iteration
        // ends.
        CallLog::setClockForTesting([now, e] { return now - e.ago * 60 * 1000; });
        CallLog::add(QString::fromLatin1(e.phone),
                     e.name ? QString::fromUtf8(e.name) : QString::fromLatin1(e.phone), e.video, e.out, e.ok,
                     e.sec);
    }
    // The clock override is reset once all five entries are in.
    CallLog::setClockForTesting({});
    QWidget frame;
    frame.resize(size);
    auto *box = new QVBoxLayout(&frame);
    box->setContentsMargins(0, 0, 0, 0);
    // With zero margins the tab fills the whole frame size. The frame's background fill paints the
    // palette behind it.
    auto *tab = new CallsTab(nullptr, &frame);
    box->addWidget(tab);
    frame.setAutoFillBackground(true);
    frame.show();
    save(&frame, QStringLiteral("tab_") + suffix);
    // The same frame, after the log is emptied, gives the empty-state picture.
    CallLog::clear();
    save(&frame, QStringLiteral("tab_empty_") + suffix);
}

} // namespace

// Three page sets and four tab sets follow. Each one starts with its own setLook and sets its own
// size.
int main(int argc, char **argv)
{
    // Call pages settle quickly: a short wait before each picture.
    palvo::shots::ShotsApp shots(argc, argv, QStringLiteral("/tmp/shots/calls"), 150);
    palvo::test::PrefsSandbox &prefs = shots.prefs();
    pageSet(prefs, QStringLiteral("light"), false, QStringLiteral("en"), {400, 760});
    pageSet(prefs, QStringLiteral("wide_arabic"), false, QStringLiteral("ar"), {1900, 1000});
    pageSet(prefs, QStringLiteral("dark_tamil"), true, QStringLiteral("ta"), {400, 760});
    tabSet(prefs, QStringLiteral("light"), false, QStringLiteral("en"), {400, 640});
    tabSet(prefs, QStringLiteral("dark"), true, QStringLiteral("en"), {400, 640});
    tabSet(prefs, QStringLiteral("arabic"), false, QStringLiteral("ar"), {400, 640});
    tabSet(prefs, QStringLiteral("wide_dark_malayalam"), true, QStringLiteral("ml"), {1900, 640});
    qInfo("shots in %s", qPrintable(palvo::shots::folder()));
    return 0;
}
