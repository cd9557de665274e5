// Not a test: renders the group call page with one to four people (video and avatars,
// connecting, muted, ended), in light, dark and Arabic, narrow and wide, to PNG files
// (default /tmp/shots/group_calls, or argv[1]).
#include "call_shots.h"
#include "shots.h"
#include "group_call_rig.h"

#include <QApplication>
#include <QDir>

using namespace calltest;
using namespace calltest::shots;
using palvo::shots::save;
using namespace palvo::rtc;

namespace {

// One GroupRig serves each look. A video call grows from one person to four, mutes, and ends when
// the group is removed. Then a voice call with two members is placed, and only one of them
// connects.
void set(palvo::test::PrefsSandbox &prefs, const QString &suffix, bool dark, const QString &lang, QSize size)
{
    palvo::shots::setLook(dark, lang);
    GroupRig rig(prefs);
    rig.root->resize(size);
    if (!rig.connectGroup()) {
        qWarning("no fixture server");
        return;
    }
    auto *nav = rig.root->navigator();

    // One: alone, waiting, own camera on.
    rig.startGroup(true, QStringLiteral("Weekend hikers"));
    // Saved after start but before the server's confirmation, which shows the connecting page.
    save(rig.root.get(), QStringLiteral("g1_connecting_") + suffix);
    rig.confirm(true);
    // Own camera frames are pushed only after confirmation; the wait that follows lets the call
    // timer show two seconds.
    auto *own = static_cast<FakeTrack *>(rig.group->localStream()->videoTracks().first());
    own->pushFrame(picture(0xFF8E6E53, 0xFF2E3A59, {320, 240}));
    (void)QTest::qWaitFor([&] { return rig.group->seconds() >= 2; });
    save(rig.root.get(), QStringLiteral("g1_waiting_") + suffix);

    // Two, three, four: members join with and without video.
    const QList<std::tuple<QString, QString, QColor, bool>> members{
        {kAda, QStringLiteral("Ada Lovelace"), QColor(0xFF3C6E91), true},
        {kBea, QStringLiteral("Beatriz Oliveira-Santos de Almeida"), QColor(0xFFB5835A), false},
        {kCem, QStringLiteral("جمال الدين"), QColor(0xFF6A4C93), true},
    };
    // n counts the people in the call, oneself included. It is raised before each save, so Ada
    // gives g2, Bea gives g3 and Cem gives g4.
    int n = 1;
    for (const auto &[phone, name, colour, withVideo] : members) {
        rig.peerEvent(QStringLiteral("gcall_peer_joined"), phone, name);
        // Each member's offer must be answered, which shows as the fake connection's local
        // description, before its state is touched.
        rig.groupSignal(phone, QJsonObject{{"type", "offer"}, {"sdp", "v=0"}});
        (void)QTest::qWaitFor([&] { return rig.pcOf(phone) && rig.pcOf(phone)->localDescription(); });
        // Members with video get a remote track with a frame and are marked connected. Bea, at n
        // == 2, is the one without video: she is marked connected with no track, so her tile shows
        // no picture.
        if (withVideo) {
            auto *t = static_cast<FakeTrack *>(rig.pcOf(phone)->emitRemoteTrack(TrackKind::Video));
            t->pushFrame(picture(colour, colour.darker(250), {640, 480}));
            rig.pcOf(phone)->setConnectionState(PeerConnectionState::Connected);
        } else if (n == 2) {
            rig.pcOf(phone)->setConnectionState(PeerConnectionState::Connected);
        }
        ++n;
        save(rig.root.get(), QStringLiteral("g%1_").arg(n) + suffix);
    }
    rig.group->toggleMic();
    rig.group->toggleCam();
    save(rig.root.get(), QStringLiteral("g4_muted_camera_off_") + suffix);
    // The group's removal carries its id as a number (kGroup "17" becomes 17) and ends the call.
    // The wait returns the navigator to depth 1 before the voice call.
    rig.deliver(QStringLiteral("group_removed"), QJsonObject{{"id", kGroup.toInt()}});
    save(rig.root.get(), QStringLiteral("ended_") + suffix, 50);
    (void)QTest::qWaitFor([&] { return nav->depth() == 1; });

    // A voice call with two members, one still connecting.
    rig.startGroup(false, QStringLiteral("Family"));
    // Both members are in the confirmation, so the service makes a connection for each. Only Ada's
    // is set connected, and Bea's stays connecting.
    rig.confirm(false, {member(kAda, QStringLiteral("Ada")), member(kBea, QStringLiteral("Bea"))});
    (void)QTest::qWaitFor([&] { return rig.pcOf(kAda) && rig.pcOf(kBea); });
    rig.pcOf(kAda)->setConnectionState(PeerConnectionState::Connected);
    save(rig.root.get(), QStringLiteral("voice3_") + suffix);
    // Leaving, and waiting for depth 1, closes the page before the next look builds its own rig.
    rig.group->leave();
    (void)QTest::qWaitFor([&] { return nav->depth() == 1; });
}

} // namespace

// Five looks, each with a fresh rig. The narrow ones are 400 × 760 and the wide ones 1900 × 1000.
int main(int argc, char **argv)
{
    // Call pages settle quickly: a short wait before each picture.
    palvo::shots::ShotsApp shots(argc, argv, QStringLiteral("/tmp/shots/group_calls"), 150);
    palvo::test::PrefsSandbox &prefs = shots.prefs();
    set(prefs, QStringLiteral("light"), false, QStringLiteral("en"), {400, 760});
    set(prefs, QStringLiteral("dark"), true, QStringLiteral("en"), {400, 760});
    set(prefs, QStringLiteral("arabic"), false, QStringLiteral("ar"), {400, 760});
    set(prefs, QStringLiteral("wide"), false, QStringLiteral("en"), {1900, 1000});
    set(prefs, QStringLiteral("wide_dark_arabic"), true, QStringLiteral("ar"), {1900, 1000});
    qInfo("shots in %s", qPrintable(palvo::shots::folder()));
    return 0;
}
