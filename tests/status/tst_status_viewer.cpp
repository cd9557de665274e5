// The status viewer against the development server, with a Peer as the owner of the
// posts: where it starts, its clock (shortened), pausing, taps, likes and replies that
// arrive as the Peer's messages, the no-socket case, its own viewers, and that it only
// ever closes its own page.

#include "status_fixture.h"
#include "user_input.h"

#include "core/i18n.h"
#include "core/prefs.h"
#include "toolkit/app_root.h"
#include "toolkit/overlays.h"
#include "status/status_routes.h"
#include "status/status_stage.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/overlay_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>

using namespace status_test;
using namespace palvo::test;

// Each test starts the rig in init and opens viewers through status_routes::openViewer over the
// rig's navigator, then drives them with clicks, taps and keys. cleanup clears the shared contact
// route before stopping the rig.
class TestStatusViewer : public QObject {
    Q_OBJECT

    StatusRig m_rig;

    // Opens a viewer over the rig's opener page and waits up to 2 s for it to come on top. On
    // timeout it returns null, so callers fail on QVERIFY instead of crashing. openContact decides
    // whether the header may open the contact screen.
    StatusViewer *open(const QList<QJsonObject> &items, const QString &name, bool mine, const QString &phone,
                       bool openContact = true)
    {
        status_routes::openViewer(m_rig.opener(), items, name, std::nullopt, mine, phone, openContact);
        if (!QTest::qWaitFor([this] { return m_rig.top<StatusViewer>() != nullptr; }, 2000))
            return nullptr;
        return m_rig.top<StatusViewer>();
    }

    /// Peer with n text posts ("one", "two", ...) and the client's items of them.
    QList<QJsonObject> postsOf(Peer *peer, int n)
    {
        // Only five words exist, so n must be at most 5.
        static const char *const words[] = {"one", "two", "three", "four", "five"};
        for (int i = 0; i < n; ++i)
            StatusRig::postText(peer, QString::fromLatin1(words[i]));
        // The items are read back from the rig rather than built here, so they carry the server's
        // ids and seen flags.
        return m_rig.itemsOf(peer->phone());
    }

    static void tap(StatusViewer *viewer, bool left)
    {
        StatusStage *stage = viewer->stage();
        // Clicks mid-height at one sixth or five sixths of the stage's width: a left tap steps
        // back, a right tap steps forward. On a 600 px wide stage that is x = 100 or x = 500.
        const QPoint at(left ? stage->width() / 6 : stage->width() * 5 / 6, stage->height() / 2);
        input::clickAt(stage, at);
    }

private slots:
    void initTestCase() { QVERIFY2(m_rig.isRunning(), qPrintable(m_rig.server().errorText())); }
    void init() { QVERIFY(m_rig.start()); }
    void cleanup()
    {
        // The contact route is shared by every viewer; clearing it stops a route set in one test
        // from answering header clicks in the next.
        status_routes::routes().openContact = nullptr;
        m_rig.stop();
    }

    void startsOnTheFirstUnseenAndReportsEachShowing()
    {
        Peer *bob = m_rig.chattingPeer(QStringLiteral("Bob"));
        QVERIFY(bob);
        const QList<QJsonObject> posted = postsOf(bob, 3);
        QCOMPARE(posted.size(), 3);
        // The first two of Bob's three posts are marked seen as me, so the viewer must open on the
        // third, at index 2.
        for (int i = 0; i < 2; ++i) {
            const QString id = StatusRig::json_id(posted[i].value(QStringLiteral("id")));
            QCOMPARE(m_rig.server().post(QStringLiteral("/status/") + id + QStringLiteral("/seen"), {}, m_rig.me().token).status, 200);
        }
        StatusViewer *viewer = open(m_rig.itemsOf(bob->phone()), QStringLiteral("Bob"), false, bob->phone());
        QVERIFY(viewer);
        QCOMPARE(viewer->index(), 2);
        const QString third = StatusRig::json_id(posted[2].value(QStringLiteral("id")));
        const QString seenPath = QStringLiteral("/status/") + third + QStringLiteral("/seen");
        // relay().count counts the requests made on that path; showing the third post must send
        // exactly one seen report.
        QTRY_COMPARE(m_rig.relay().count(seenPath), 1);
        // Back on the first post a left tap restarts it and reports it again.
        tap(viewer, true);
        // A single left tap from index 2 lands on index 1.
        QCOMPARE(viewer->index(), 1);
        tap(viewer, true);
        tap(viewer, true);
        QCOMPARE(viewer->index(), 0);
        const QString first = StatusRig::json_id(posted[0].value(QStringLiteral("id")));
        // Index 0 is reported on arrival and again on restart, so its path is expected twice.
        QTRY_COMPARE(m_rig.relay().count(QStringLiteral("/status/") + first + QStringLiteral("/seen")), 2);
        // The owner's view count took the showings once.
        QTRY_COMPARE(bob->get(QStringLiteral("/status/feed")).object().value("mine").toArray().at(2).toObject().value("views").toInt(), 1);
    }

    // Own posts open at index 0 with no reply bar, and viewersButton shows the view count, here 0.
    void ownPostsStartAtTheirBeginning()
    {
        m_rig.postOwnText(QStringLiteral("a"));
        m_rig.postOwnText(QStringLiteral("b"));
        QList<QJsonObject> mine;
        for (const QJsonValue &v : m_rig.feed().value(QStringLiteral("mine")).toArray())
            mine.append(v.toObject());
        StatusViewer *viewer = open(mine, QStringLiteral("Ann"), true, {});
        QVERIFY(viewer);
        QCOMPARE(viewer->index(), 0);
        QVERIFY(!viewer->findChild<QWidget *>(QStringLiteral("replyBar")));
        auto *views = viewer->findChild<QToolButton *>(QStringLiteral("viewersButton"));
        QVERIFY(views);
        QCOMPARE(views->text(), QStringLiteral("0"));
        // Own posts send no seen reports.
        QTest::qWait(100);
        // The 100 ms wait above gives any late report time to arrive before the count is checked.
        QCOMPARE(m_rig.relay().count(QStringLiteral("/status/1")), 0);
    }

    void theClockMovesOnAndClosesTheViewer()
    {
        // Shortens each post to 150 ms, so two posts run out in about 300 ms and the viewer closes
        // itself, well inside the 2 s timeouts.
        StatusViewer::setItemDurationForTesting(150);
        Peer *bob = m_rig.chattingPeer(QStringLiteral("Bob"));
        QVERIFY(bob);
        StatusViewer *viewer = open(postsOf(bob, 2), QStringLiteral("Bob"), false, bob->phone());
        QVERIFY(viewer);
        QVERIFY(viewer->clockRunning());
        QTRY_COMPARE_WITH_TIMEOUT(viewer->index(), 1, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.nav()->top(), m_rig.opener(), 2000);
    }

    // The clock waits while another page lies over the viewer, and an end reached meanwhile
    // closes the viewer, not the page above it.
    void closesOnlyItsOwnPage()
    {
        StatusViewer::setItemDurationForTesting(150);
        Peer *bob = m_rig.chattingPeer(QStringLiteral("Bob"));
        QVERIFY(bob);
        QPointer<StatusViewer> viewer = open(postsOf(bob, 1), QStringLiteral("Bob"), false, bob->phone());
        QVERIFY(viewer);
        // A plain widget pushed with no transition covers the viewer. Its clock must stop, so 400
        // ms, more than twice the 150 ms duration, pass without the viewer closing.
        auto *above = new QWidget;
        m_rig.nav()->push(above, tk::Transition::None);
        QTRY_COMPARE(m_rig.nav()->top(), above);
        QVERIFY(!viewer->clockRunning());
        QTest::qWait(400);
        QVERIFY(viewer);
        QCOMPARE(m_rig.nav()->top(), above);
        // QPointer turns null once the viewer is deleted, while the covering page must stay on
        // top.
        viewer->next(); // the last post: the viewer goes
        QTRY_VERIFY(!viewer);
        QCOMPARE(m_rig.nav()->top(), above);
        // Closing the cover leaves the opener on top, which shows the viewer was taken off the
        // stack.
        m_rig.nav()->close(above);
        QTRY_COMPARE(m_rig.nav()->top(), m_rig.opener());
    }

    void pausesWhileHeldAndFocused()
    {
        Peer *bob = m_rig.chattingPeer(QStringLiteral("Bob"));
        QVERIFY(bob);
        StatusViewer *viewer = open(postsOf(bob, 2), QStringLiteral("Bob"), false, bob->phone());
        QVERIFY(viewer);
        QVERIFY(viewer->clockRunning());
        StatusStage *stage = viewer->stage();
        const QPoint right(stage->width() * 5 / 6, stage->height() / 2);
        // Pressing and holding pauses the clock. Releasing after 450 ms resumes it without a step,
        // because a hold is not a tap.
        input::pressAt(stage, right);
        QCOMPARE(viewer->clock()->state(), QAbstractAnimation::Paused);
        QTest::qWait(450);
        input::releaseAt(stage, right);
        // A hold only paused: it moves nowhere.
        QCOMPARE(viewer->index(), 0);
        QVERIFY(viewer->clockRunning());

        // Focusing the reply field pauses the clock too. Sending with Return clears the field and
        // lets the clock run again.
        QVERIFY(input::click(viewer, QStringLiteral("Reply to status...")));
        QTRY_COMPARE(viewer->clock()->state(), QAbstractAnimation::Paused);
        input::type(viewer, QStringLiteral("Nice"));
        input::key(viewer, Qt::Key_Return);
        QTRY_VERIFY(viewer->clockRunning());
        QCOMPARE(viewer->replyField()->text(), QString());
    }

    void theKeyboardStepsAndCloses()
    {
        // Local items with made-up ids, opened as own posts so that no seen reports go out.
        const QList<QJsonObject> items = {QJsonObject{{"id", 801}, {"kind", "text"}, {"content", "a"}, {"time", 1.0}},
                                          QJsonObject{{"id", 802}, {"kind", "text"}, {"content", "b"}, {"time", 2.0}}};
        StatusViewer *viewer = open(items, QStringLiteral("Ann"), true, {});
        QVERIFY(viewer);
        QWidget *focused = QApplication::focusWidget();
        // The viewer must take keyboard focus when it opens, or the arrow keys and Escape below
        // would not reach it.
        QVERIFY(focused && viewer->isAncestorOf(focused));
        input::key(viewer, Qt::Key_Right);
        QCOMPARE(viewer->index(), 1);
        input::key(viewer, Qt::Key_Left);
        QCOMPARE(viewer->index(), 0);
        input::key(viewer, Qt::Key_Escape);
        QTRY_COMPARE(m_rig.nav()->top(), m_rig.opener());
    }

    void aVideoWaitsForTheUser()
    {
        StatusViewer::setItemDurationForTesting(100);
        // A video is not timed by the clock: progress shows full (1.0) and the clock stays
        // stopped. Even after 300 ms, three item durations, it stays on the video until a right
        // tap.
        const QList<QJsonObject> items = {
            QJsonObject{{"id", 901}, {"kind", "vid"}, {"content", "clip.mp4"}, {"time", 1.0}},
            QJsonObject{{"id", 902}, {"kind", "text"}, {"content", "after"}, {"time", 2.0}}};
        StatusViewer *viewer = open(items, QStringLiteral("Bob"), false, QStringLiteral("491700000001"));
        QVERIFY(viewer);
        QCOMPARE(viewer->progress(), 1.0);
        QVERIFY(!viewer->clockRunning());
        QTest::qWait(300);
        QCOMPARE(viewer->index(), 0);
        tap(viewer, false);
        QCOMPARE(viewer->index(), 1);
    }

    void likesAndRepliesReachTheOwner()
    {
        Peer *bob = m_rig.chattingPeer(QStringLiteral("Bob"));
        QVERIFY(bob);
        StatusRig::postText(bob, QStringLiteral("Good\nmorning"));
        StatusViewer *viewer = open(m_rig.itemsOf(bob->phone()), QStringLiteral("Bob"), false, bob->phone());
        QVERIFY(viewer);
        bob->clearEvents();
        const auto problems = tk::testing::accessibilityProblems(viewer);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // A like is sent once per post and opening, so the second click sends nothing. Bob
        // receives one message: the like text for the preview, where the newline in the post
        // became a space.
        QVERIFY(input::click(viewer, QStringLiteral("Like")));
        QVERIFY(input::click(viewer, QStringLiteral("Like"))); // once per post and opening
        QTRY_COMPARE(bob->received().size(), 1);
        QCOMPARE(bob->received().first(), status_logic::likeText(QStringLiteral("\"Good morning\"")));
        QCOMPARE(tk::testing::bottomMessage(m_rig.window().root()), QStringLiteral("Liked"));
        QCOMPARE(viewer->liked().size(), 1);

        QVERIFY(input::click(viewer, QStringLiteral("Reply to status...")));
        // A reply of blanks only is not sent and stays in the field.
        input::type(viewer, QStringLiteral("   "));
        QVERIFY(input::click(viewer, QStringLiteral("Send reply")));
        QCOMPARE(viewer->replyField()->text(), QStringLiteral("   "));
        QVERIFY(input::click(viewer, QStringLiteral("Reply to status...")));
        // Ctrl+A selects the blanks left from before, so the typed text replaces them.
        input::key(viewer, Qt::Key_A, Qt::ControlModifier);
        input::type(viewer, QStringLiteral("  Same to you "));
        QVERIFY(input::click(viewer, QStringLiteral("Send reply")));
        QTRY_COMPARE(bob->received().size(), 2);
        // The reply is trimmed before it is sent, so the outer spaces are gone.
        QCOMPARE(bob->received().last(), status_logic::replyText(QStringLiteral("\"Good morning\""), QStringLiteral("Same to you")));
        QCOMPARE(viewer->replyField()->text(), QString());
        QCOMPARE(tk::testing::bottomMessage(m_rig.window().root()), QStringLiteral("Reply sent"));

        // A new opening may like the post again.
        QVERIFY(input::click(viewer, QStringLiteral("Back")));
        QTRY_COMPARE(m_rig.nav()->top(), m_rig.opener());
        // A fresh opening starts with nothing liked, so the third message arrives.
        viewer = open(m_rig.itemsOf(bob->phone()), QStringLiteral("Bob"), false, bob->phone());
        QVERIFY(viewer);
        QVERIFY(input::click(viewer, QStringLiteral("Like")));
        QTRY_COMPARE(bob->received().size(), 3);
    }

    // Without a connected socket nothing can be sent: the viewer says so, the heart stays
    // as it was and the typed reply stays in the field.
    void whatCannotBeSentIsNotReportedSent()
    {
        Peer *bob = m_rig.chattingPeer(QStringLiteral("Bob"));
        QVERIFY(bob);
        StatusRig::postText(bob, QStringLiteral("Hi"));
        StatusViewer *viewer = open(m_rig.itemsOf(bob->phone()), QStringLiteral("Bob"), false, bob->phone());
        QVERIFY(viewer);
        bob->clearEvents();
        // Disconnecting the socket makes every send fail. The viewer must show Could not send,
        // keep liked empty and keep the typed reply.
        SocketService::instance()->disconnect();
        QVERIFY(input::click(viewer, QStringLiteral("Like")));
        QCOMPARE(tk::testing::bottomMessage(m_rig.window().root()), i18n::tr(QStringLiteral("Could not send")));
        QVERIFY(viewer->liked().isEmpty());
        QVERIFY(input::click(viewer, QStringLiteral("Reply to status...")));
        input::type(viewer, QStringLiteral("Are you there?"));
        QVERIFY(input::click(viewer, QStringLiteral("Send reply")));
        QCOMPARE(viewer->replyField()->text(), QStringLiteral("Are you there?"));
        QCOMPARE(tk::testing::bottomMessage(m_rig.window().root()), i18n::tr(QStringLiteral("Could not send")));
        // The wait gives a late delivery time to show up before Bob's inbox is checked.
        QTest::qWait(300);
        QVERIFY(bob->received().isEmpty());
    }

    void withoutStoredPhoneNothingIsSent()
    {
        Peer *bob = m_rig.chattingPeer(QStringLiteral("Bob"));
        QVERIFY(bob);
        StatusRig::postText(bob, QStringLiteral("Hi"));
        StatusViewer *viewer = open(m_rig.itemsOf(bob->phone()), QStringLiteral("Bob"), false, bob->phone());
        QVERIFY(viewer);
        bob->clearEvents();
        // With the phone removed from the stored prefs, a like is refused with the same Could not
        // send message as a missing socket.
        prefs::freshPrefs().remove(Store::k(QStringLiteral("phone")));
        QVERIFY(input::click(viewer, QStringLiteral("Like")));
        QVERIFY(viewer->liked().isEmpty());
        QCOMPARE(tk::testing::bottomMessage(m_rig.window().root()), i18n::tr(QStringLiteral("Could not send")));
        QTest::qWait(300);
        QVERIFY(bob->received().isEmpty());
    }

    void ownViewersAreListed()
    {
        Peer *bob = m_rig.chattingPeer(QStringLiteral("Bob"));
        QVERIFY(bob);
        // Bob marks my post seen as himself, so viewersButton shows 1 and its sheet lists him. The
        // open sheet pauses the clock, and dismissing it lets the clock run again.
        const QString id = m_rig.postOwnText(QStringLiteral("Mine"));
        QCOMPARE(bob->post(QStringLiteral("/status/") + id + QStringLiteral("/seen"), {}).status, 200);
        QList<QJsonObject> mine;
        for (const QJsonValue &v : m_rig.feed().value(QStringLiteral("mine")).toArray())
            mine.append(v.toObject());
        StatusViewer *viewer = open(mine, QStringLiteral("Ann"), true, {});
        QVERIFY(viewer);
        auto *views = viewer->findChild<QToolButton *>(QStringLiteral("viewersButton"));
        QCOMPARE(views->text(), QStringLiteral("1"));
        QVERIFY(input::click(viewer, QStringLiteral("Viewed by 1")));
        QVERIFY(tk::testing::waitForOverlay(3000, m_rig.window().root()));
        QVERIFY(!viewer->clockRunning());
        auto *sheet = tk::testing::topOverlay(m_rig.window().root());
        const auto title = sheet->findChild<QLabel *>(QStringLiteral("viewersTitle"));
        QCOMPARE(title->text(), QStringLiteral("Viewed by 1"));
        bool listed = false;
        for (auto *label : sheet->findChildren<QLabel *>())
            listed = listed || label->text() == QStringLiteral("Bob");
        QVERIFY(listed);
        tk::testing::dismiss(m_rig.window().root());
        QTRY_VERIFY(viewer->clockRunning());
    }

    // One viewer came in a sheet 4 px too short for it, with a scroll bar beside the single
    // row: the sheet left the frame round its view out of its height.
    void oneViewerFitsItsSheet_data()
    {
        QTest::addColumn<QString>("language");
        // An empty language means English. The other two rows bring scripts of different text
        // heights, and one of them lays out right to left.
        QTest::newRow("english") << QString();
        QTest::newRow("malayalam") << QStringLiteral("ml");
        QTest::newRow("arabic") << QStringLiteral("ar");
    }
    void oneViewerFitsItsSheet()
    {
        QFETCH(QString, language);
        Peer *bob = m_rig.chattingPeer(QStringLiteral("Bob"));
        QVERIFY(bob);
        const QString id = m_rig.postOwnText(QStringLiteral("Mine"));
        QCOMPARE(bob->post(QStringLiteral("/status/") + id + QStringLiteral("/seen"), {}).status, 200);
        QList<QJsonObject> mine;
        for (const QJsonValue &v : m_rig.feed().value(QStringLiteral("mine")).toArray())
            mine.append(v.toObject());
        m_rig.window().setLanguage(language);
        StatusViewer *viewer = open(mine, QStringLiteral("Ann"), true, {});
        QVERIFY(viewer);
        input::clickAt(viewer->findChild<QToolButton *>(QStringLiteral("viewersButton")));
        QVERIFY(tk::testing::waitForOverlay(3000, m_rig.window().root()));
        auto *sheet = tk::testing::topOverlay(m_rig.window().root());
        QApplication::processEvents();
        auto *scroll = sheet->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // A maximum of 0 means the single row fits without scrolling.
        QVERIFY2(
            scroll->verticalScrollBar()->maximum() == 0,
            qPrintable(
                QStringLiteral("the sheet scrolls by %1 px").arg(scroll->verticalScrollBar()->maximum())));
        tk::testing::dismiss(m_rig.window().root());
        // Restores English so the next row and the later tests start from it.
        m_rig.window().setLanguage(QString());
    }

    // With many viewers the rows were laid straight into a sheet capped at nine tenths of
    // the window, squashed and drawn over each other; now the sheet scrolls.
    void manyViewersScroll()
    {
        // Eighteen peers each mark the post seen, giving more rows than the sheet can show at
        // once.
        const QString id = m_rig.postOwnText(QStringLiteral("Seen by many"));
        for (int i = 0; i < 18; ++i) {
            Peer *peer = m_rig.chattingPeer(QStringLiteral("Viewer %1").arg(i + 1));
            QVERIFY(peer);
            QCOMPARE(peer->post(QStringLiteral("/status/") + id + QStringLiteral("/seen"), {}).status, 200);
        }
        QList<QJsonObject> mine;
        for (const QJsonValue &v : m_rig.feed().value(QStringLiteral("mine")).toArray())
            mine.append(v.toObject());
        StatusViewer *viewer = open(mine, QStringLiteral("Ann"), true, {});
        QVERIFY(viewer);
        auto *views = viewer->findChild<QToolButton *>(QStringLiteral("viewersButton"));
        input::clickAt(views);
        QVERIFY(tk::testing::waitForOverlay(3000, m_rig.window().root()));
        auto *sheet = tk::testing::topOverlay(m_rig.window().root());
        QTRY_COMPARE(sheet->findChild<QLabel *>(QStringLiteral("viewersTitle"))->text(), QStringLiteral("Viewed by 18"));
        QApplication::processEvents();
        QList<QLabel *> names;
        for (auto *label : sheet->findChildren<QLabel *>()) {
            if (label->text().startsWith(QStringLiteral("Viewer ")))
                names << label;
        }
        QCOMPARE(names.size(), 18);
        // Each name label must be at least as tall as its size hint, that is, not squashed.
        for (QLabel *name : std::as_const(names))
            QVERIFY2(name->height() >= name->sizeHint().height(),
                     qPrintable(QStringLiteral("%1 squashed to %2 px").arg(name->text()).arg(name->height())));
        // The last viewer is reached by the wheel.
        auto *scroll = sheet->findChild<QScrollArea *>();
        QVERIFY2(scroll && scroll->verticalScrollBar()->maximum() > 0, "the sheet does not scroll");
        QLabel *last = names.last();
        // Wheels down one notch (-120) at a time, for at most 40 notches or until the bar reaches
        // its maximum.
        for (int i = 0; i < 40 && scroll->verticalScrollBar()->value() < scroll->verticalScrollBar()->maximum(); ++i) {
            input::wheelAt(scroll->viewport(), scroll->viewport()->rect().center(), -120);
        }
        // Maps the last label's origin into viewport coordinates, so the check below tests that
        // the whole label is visible.
        const QRect lastRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
        QVERIFY(scroll->viewport()->rect().contains(lastRect));
        tk::testing::dismiss(m_rig.window().root());
        QTRY_VERIFY(viewer->clockRunning());
    }

    // The header that opens the contact, focused, came with the style's focus frame: a
    // lighter box over the whole header inside its white ring.
    void theFocusedHeaderShowsOnlyItsRing()
    {
        // Sets a contact route that only finishes with no result, so a header press opens nothing
        // here.
        status_routes::routes().openContact = [](QWidget *, QString, QString) -> QCoro::Task<tk::Result> {
            co_return std::nullopt;
        };
        const QList<QJsonObject> items = {
            QJsonObject{{"id", 7002}, {"kind", "text"}, {"content", "x"}, {"time", 1.0}}};
        StatusViewer *viewer =
            open(items, QStringLiteral("Bob"), false, QStringLiteral("491700000002"), true);
        QVERIFY(viewer);
        auto *header = viewer->findChild<QPushButton *>(QStringLiteral("viewerHeader"));
        QVERIFY(header && header->focusPolicy() != Qt::NoFocus);
        // Tabs up to eight times until the header has focus, the way a keyboard user would reach
        // it.
        for (int i = 0; i < 8 && !header->hasFocus(); ++i)
            input::key(viewer, Qt::Key_Tab); // the keyboard's way there, which the frame answers
        QVERIFY(header->hasFocus());
        QApplication::processEvents();
        // At 4 px from the top, mid-width, the point lies within the ring and above the name.
        const QPoint inside(header->width() / 2, 4); // within the ring, above the name
        const QColor focused = input::shown(header).pixelColor(inside);
        header->clearFocus();
        QTRY_VERIFY(!header->hasFocus());
        QApplication::processEvents();
        const QColor plain = input::shown(header).pixelColor(inside);
        // Sums the absolute channel differences. At most 12 out of a possible 765 means the
        // focused and unfocused pixels look alike, so no lighter box is drawn over the header.
        const int apart = std::abs(focused.red() - plain.red()) + std::abs(focused.green() - plain.green()) +
                          std::abs(focused.blue() - plain.blue());
        QVERIFY2(apart <= 12,
                 qPrintable(QStringLiteral("%1 focused, %2 without").arg(focused.name(), plain.name())));
    }

    void theHeaderOpensTheContactThroughItsRoute_data()
    {
        QTest::addColumn<bool>("openContact");
        QTest::addColumn<bool>("routeSet");
        QTest::addColumn<bool>("opens");
        // The header opens the contact only when openContact is true and a route is set; a viewer
        // opened from the contact screen must not open it again.
        QTest::newRow("from the tab") << true << true << true;
        QTest::newRow("from the contact screen") << false << true << false;
        QTest::newRow("no route yet") << true << false << false;
    }
    void theHeaderOpensTheContactThroughItsRoute()
    {
        QFETCH(bool, openContact);
        QFETCH(bool, routeSet);
        QFETCH(bool, opens);
        QStringList asked;
        QPointer<QWidget> contact;
        if (routeSet) {
            // The route records the phone and name it was given and pushes a plain widget in place
            // of the contact screen. The QPointer lets the test close that widget later.
            status_routes::routes().openContact = [&](QWidget *from, QString phone, QString name) {
                asked << phone << name;
                contact = new QWidget;
                return tk::Navigator::of(from)->push(contact, tk::Transition::None);
            };
        }
        const QList<QJsonObject> items = {QJsonObject{{"id", 7001}, {"kind", "text"}, {"content", "x"}, {"time", 1.0}}};
        StatusViewer *viewer = open(items, QStringLiteral("Bob"), false, QStringLiteral("491700000002"), openContact);
        QVERIFY(viewer);
        QVERIFY(input::click(viewer, QStringLiteral("Bob")));
        if (!opens) {
            // Events are processed once, so any stray route call would already have happened
            // before the checks.
            QCoreApplication::processEvents();
            QVERIFY(asked.isEmpty());
            QCOMPARE(m_rig.nav()->top(), viewer);
            return;
        }
        QCOMPARE(asked, QStringList({"491700000002", "Bob"}));
        QTRY_COMPARE(m_rig.nav()->top(), contact.data());
        // The contact page covers the viewer, so its clock stops, and it runs again once the page
        // is closed.
        QVERIFY(!viewer->clockRunning());
        m_rig.nav()->close(contact);
        QTRY_COMPARE(m_rig.nav()->top(), viewer);
        QTRY_VERIFY(viewer->clockRunning());
    }
};

QTEST_MAIN(TestStatusViewer)
#include "tst_status_viewer.moc"
