// The group call page on a group call service with the fake engine: its tiles, texts and
// buttons through the phases, the keyboard, and its removal of its own route.
#include "group_call_rig.h"

#include "calls/group_call_page.h"
#include "calls/round_button.h"
#include "core/i18n.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/video_view.h"
#include "user_input.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace calltest;
using namespace palvo::rtc;
using call_page::Action;
namespace input = palvo::test::input;

class TestGroupCallPage : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<GroupRig> m_rig;

    GroupRig &rig() { return *m_rig; }

    GroupCallPage *page() { return rig().root->findChild<GroupCallPage *>(); }

private slots:
    void init()
    {
        tk::Navigator::setAnimationsEnabled(false);
        m_rig = std::make_unique<GroupRig>(m_prefs);
        QVERIFY(rig().connectGroup());
    }
    void cleanup()
    {
        m_rig.reset();
        AppLang::set(QStringLiteral("en"));
    }

    // Three members: four tiles in two columns and two rows, the user first.
    void fourTiles()
    {
        auto &r = rig();
        QVERIFY(r.inCall(true, {member(kAda, "Ada"), member(kBea, "Bea"), member(kCem, "<b>Cem</b>")}));
        QTRY_VERIFY(page());
        GroupCallPage *p = page();
        QTRY_COMPARE(p->tiles().size(), 4);
        QVERIFY2(p->statusText().startsWith("4 people · "), qPrintable(p->statusText()));
        QStringList labels;
        for (GroupTile *t : p->tiles())
            labels << t->label();
        QCOMPARE(labels, (QStringList{"You", "Ada", "Bea", "<b>Cem</b>"}));
        const QList<QRect> g = p->tileGeometries();
        QCOMPARE(g[0].top(), g[1].top());
        QCOMPARE(g[2].top(), g[3].top());
        QVERIFY(g[2].top() > g[0].bottom());
        QCOMPARE(g[0].left(), g[2].left());
        QVERIFY(g[1].left() > g[0].right());
        QCOMPARE(g[0].size(), g[3].size());
        QVERIFY(p->tiles()[0]->showsVideo()); // own camera
        QCOMPARE(p->tiles()[1]->caption(), QString("Connecting..."));
        QVERIFY(p->control(Action::Camera));
        QVERIFY(p->control(Action::Flip));
        QVERIFY(p->control(Action::Leave));
    }

    // A screen reader finds the page, its tiles and its controls named and pressable.
    void screenReaderSeesThePage()
    {
        auto &r = rig();
        QVERIFY(r.inCall(true, {member(kAda, "Ada"), member(kBea, "Bea")}));
        QTRY_VERIFY(page());
        QTRY_COMPARE(page()->tiles().size(), 3);
        const QStringList problems = tk::testing::accessibilityProblems(page());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // Alone: the own tile fills the width, and 7 s after the join the time reads 00:07.
    void aloneWaiting()
    {
        auto &r = rig();
        QVERIFY(r.inCall(false));
        QTRY_VERIFY(page());
        GroupCallPage *p = page();
        QCOMPARE(p->tiles().size(), 1);
        const QRect own = p->tileGeometries().first();
        QCOMPARE(own.width(), p->width() - 16);
        QString atSeven;
        connect(r.group.get(), &GroupCallService::changed, p, [&] {
            if (r.group->seconds() == 7)
                atSeven = p->statusText();
        });
        QTRY_VERIFY(!atSeven.isEmpty());
        QCOMPARE(atSeven, QString("Waiting for others to join · 00:07"));
        QVERIFY(!p->tiles()[0]->showsVideo());
        QVERIFY(!p->control(Action::Camera)); // a voice call
        QVERIFY(!p->control(Action::Flip));
    }

    // A member whose connection drops shows "Connecting..." again; a voice call says
    // nothing once connected.
    void memberConnectionCaption_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("connectedCaption");
        QTest::newRow("video call") << true << "No camera";
        QTest::newRow("voice call") << false << "";
    }
    void memberConnectionCaption()
    {
        QFETCH(bool, video);
        QFETCH(QString, connectedCaption);
        auto &r = rig();
        QVERIFY(r.inCall(video, {member(kAda, "Ada")}));
        QTRY_VERIFY(r.pcOf(kAda));
        GroupCallPage *p = page();
        QTRY_COMPARE(p->tiles().size(), 2);
        GroupTile *ada = p->tiles()[1];
        QCOMPARE(ada->caption(), QString("Connecting..."));
        r.pcOf(kAda)->setConnectionState(PeerConnectionState::Connected);
        QCOMPARE(ada->caption(), connectedCaption);
        r.pcOf(kAda)->setConnectionState(PeerConnectionState::Disconnected);
        QCOMPARE(ada->caption(), QString("Connecting..."));
        r.pcOf(kAda)->setConnectionState(PeerConnectionState::Connected);
        r.pcOf(kAda)->setConnectionState(PeerConnectionState::Failed);
        QCOMPARE(ada->caption(), QString("Connecting..."));
        if (video) {
            r.pcOf(kAda)->emitRemoteTrack(TrackKind::Video);
            QTRY_VERIFY(ada->showsVideo());
        }
    }

    // A member whose camera goes off sends black frames: their tile shows their avatar
    // instead, and the picture again when the camera comes back.
    void cameraOffShowsTheFace()
    {
        auto &r = rig();
        QVERIFY(r.inCall(true, {member(kAda, "Ada")}));
        QTRY_VERIFY(r.pcOf(kAda));
        GroupCallPage *p = page();
        QTRY_COMPARE(p->tiles().size(), 2);
        GroupTile *ada = p->tiles()[1];
        r.pcOf(kAda)->setConnectionState(PeerConnectionState::Connected);
        auto *track = static_cast<FakeTrack *>(r.pcOf(kAda)->emitRemoteTrack(TrackKind::Video));
        QTRY_VERIFY(ada->showsVideo());
        QImage lit(320, 240, QImage::Format_RGB32);
        lit.fill(QColor(0xFF3C6E91));
        track->pushFrame(lit);
        QTRY_VERIFY(!ada->showsFace());
        QImage black(320, 240, QImage::Format_RGB32);
        black.fill(Qt::black);
        for (int i = 0; i < 10; ++i)
            track->pushFrame(black);
        QTRY_VERIFY(ada->showsFace());
        QVERIFY(ada->showsVideo());
        // A screen reader hears what the tile shows: the face with "No camera", then the video.
        const auto heard = [ada] {
            return QAccessible::queryAccessibleInterface(ada)->text(QAccessible::Name);
        };
        QCOMPARE(heard(), QString("Ada, No camera"));
        track->pushFrame(lit);
        QTRY_VERIFY(!ada->showsFace());
        QCOMPARE(heard(), QString("Ada"));
    }

    // The keyboard reaches every button; Escape does nothing; muting marks the own tile.
    void keyboard()
    {
        auto &r = rig();
        QVERIFY(r.inCall(true, {member(kAda, "Ada")}));
        QTRY_VERIFY(page());
        GroupCallPage *p = page();
        QTRY_VERIFY(p->control(Action::Mic) && p->control(Action::Mic)->hasFocus());
        QStringList names;
        for (int i = 0; i < 4; ++i) {
            names << QApplication::focusWidget()->objectName();
            input::key(r.root.get(), Qt::Key_Tab);
        }
        QCOMPARE(names, (QStringList{"gcall:mic", "gcall:camera", "gcall:flip", "gcall:leave"}));
        QCOMPARE(p->control(Action::Leave)->accessibleName(), QString("Leave"));
        for (int i = 0; i < 4; ++i)
            input::key(r.root.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(p->control(Action::Mic)->hasFocus());
        input::key(r.root.get(), Qt::Key_Space);
        QVERIFY(!r.group->micOn());
        QVERIFY(p->tiles()[0]->showsMutedMark());
        QVERIFY(!p->tiles()[1]->showsMutedMark());
        QCOMPARE(p->control(Action::Mic)->caption(), QString("Muted"));
        QVERIFY(p->control(Action::Mic)->hasFocus()); // the keyboard stays on the same action

        input::key(r.root.get(), Qt::Key_Escape);
        input::key(r.root.get(), Qt::Key_Escape);
        QVERIFY(tk::Navigator::isOpen(p));
        QCOMPARE(r.group->phase(), GroupCallPhase::active);

        for (int i = 0; i < 4 && !p->control(Action::Leave)->hasFocus(); ++i)
            input::key(r.root.get(), Qt::Key_Tab);
        QVERIFY(p->control(Action::Leave)->hasFocus());
        input::key(r.root.get(), Qt::Key_Return);
        QCOMPARE(r.group->phase(), GroupCallPhase::ended);
        QVERIFY(p->statusText().isEmpty());
        QVERIFY(!p->control(Action::Mic));
        QVERIFY(p->hasFocus()); // the page keeps the keyboard when its buttons go
    }

    // The end shows its reason and no buttons; then the page takes out its own route, also
    // when another page lies above it.
    void closesItself()
    {
        auto &r = rig();
        QVERIFY(r.startGroup(true));
        QTRY_VERIFY(page());
        QPointer<GroupCallPage> p = page();
        auto *above = new QWidget;
        r.root->navigator()->push(above, tk::Transition::None);
        QVERIFY(r.deliver("gcall_error", QJsonObject{{"message", "Maximum 4 people in a call"}}));
        QCOMPARE(p->statusText(), QString("Maximum 4 people in a call"));
        QVERIFY(!p->control(Action::Leave));
        QVERIFY(r.waitGroupPhase(GroupCallPhase::idle));
        QTRY_VERIFY(!p || !tk::Navigator::isOpen(p));
        QCOMPARE(r.root->navigator()->top(), above);
        QVERIFY(tk::Navigator::isOpen(r.home));
    }

    // Built while the service is idle: it goes after its first frame.
    void builtWhenIdle()
    {
        auto &r = rig();
        auto *p = new GroupCallPage(r.group.get());
        QPointer<GroupCallPage> guard(p);
        r.root->navigator()->push(p, tk::Transition::None);
        QTRY_VERIFY(!guard || !tk::Navigator::isOpen(guard));
        QCOMPARE(r.root->navigator()->top(), r.home.data());
    }

    // Arabic: the texts are translated, and the own tile is on the right.
    void rightToLeft()
    {
        auto &r = rig();
        AppLang::set(QStringLiteral("ar"));
        r.root->setLayoutDirection(Qt::RightToLeft);
        QVERIFY(r.inCall(false, {member(kAda, "Ada")}));
        QTRY_VERIFY(page());
        GroupCallPage *p = page();
        QTRY_COMPARE(p->tiles().size(), 2);
        const QList<QRect> g = p->tileGeometries();
        QVERIFY(g[0].left() > g[1].left());
        QCOMPARE(p->tiles()[0]->label(), i18n::tr("You"));
        QVERIFY2(p->statusText().contains(QString::fromUtf8("أشخاص")), qPrintable(p->statusText()));
        QCOMPARE(p->control(Action::Leave)->caption(), QString("Leave"));
        QCOMPARE(p->control(Action::Leave)->accessibleName(), i18n::value("ar", "Leave"));
    }
};

QTEST_MAIN(TestGroupCallPage)
#include "tst_group_call_page.moc"
