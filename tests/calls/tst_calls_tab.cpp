// The call history and the Calls tab: the 200-entry limit, unreadable stored values,
// the clear dialog, calling back by mouse and keyboard, and rows that only change where
// the history changed.
#include "call_rig.h"

#include "calls/call_log.h"
#include "calls/call_page.h"
#include "calls/calls_routes.h"
#include "calls/calls_tab.h"
#include "overlay_input.h"
#include "start/theme_controller.h"
#include "toolkit/testing/overlay_driver.h"
#include "toolkit/theme.h"
#include "widgets/user_avatar.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace calltest;
namespace input = palvo::test::input;

// Each test builds its own Rig in init and drops it in cleanup, while the prefs sandbox lives for
// the whole run; the tab under test always sits on the rig's navigator.
class TestCallsTab : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    // Rebuilt in init and reset in cleanup, so no test sees another's service, navigator or stored
    // history.
    std::unique_ptr<Rig> m_rig;
    // A QPointer goes null if the tab is deleted along with the rig's navigator, so it never
    // dangles between tests.
    QPointer<CallsTab> m_tab;

    Rig &rig() { return *m_rig; }

    // Pushes without a transition, so the tab is on top as soon as this returns; a second call
    // pushes a new tab, and m_tab then points at the newest one.
    CallsTab *openTab()
    {
        m_tab = new CallsTab(rig().service.get());
        rig().root->navigator()->push(m_tab, tk::Transition::None);
        return m_tab;
    }
    // isVisibleTo(m_tab) asks whether the widget would show inside the tab, which works even
    // before the window is exposed; it assumes the child named "calls:empty" exists.
    bool emptyShown() const { return m_tab->findChild<QWidget *>("calls:empty")->isVisibleTo(m_tab); }
    QPushButton *clearButton() const { return m_tab->findChild<QPushButton *>("calls:clear"); }

private slots:
    // Animations stay off for the run, so every push and pop takes effect at once instead of after
    // a transition.
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        tk::Navigator::setAnimationsEnabled(false);
    }

    // The empty function clears any test clock a previous test left behind.
    void init()
    {
        m_rig = std::make_unique<Rig>(m_prefs);
        CallLog::setClockForTesting({});
    }

    void cleanup()
    {
        // The rig goes first, then the theme is set back to light, because avatarsFollowTheTheme
        // applies the dark one.
        m_rig.reset();
        CallLog::setClockForTesting({});
        tk::applyTheme(theme_controller::buildTheme(false));
    }

    // The clock counts up from 1000, so the entries get increasing, distinct times; it captures t
    // by reference, so it must be cleared before this function returns and t goes away.
    void addCalls(int count)
    {
        qint64 t = 1000;
        CallLog::setClockForTesting([&t] { return t++; });
        for (int i = 0; i < count; ++i)
            CallLog::add(QString::number(4915550100 + i), QStringLiteral("n%1").arg(i), false, true, true,
                         10);
        CallLog::setClockForTesting({});
    }

    // Adds 201 calls at times 1000 to 1200 and expects only the newest 200 back, newest first:
    // phone 4915550200 at time 1200 on top, and 4915550000 dropped.
    void historyKeepsTheNewest200()
    {
        qint64 t = 1000;
        CallLog::setClockForTesting([&t] { return t++; });
        for (int i = 0; i < 201; ++i)
            CallLog::add(QString::number(4915550000 + i), QStringLiteral("n%1").arg(i), i % 2, false, true,
                         i);
        const auto all = CallLog::all();
        QCOMPARE(all.size(), 200);
        QCOMPARE(all.first().value("phone").toString(), QString("4915550200"));
        QCOMPARE(all.last().value("phone").toString(), QString("4915550001")); // the first call fell out
        QCOMPARE(all.first().value("time").toInteger(), qint64(1200));
        // QJsonObject keeps its keys sorted, so the seven stored fields are listed alphabetically
        // here.
        QCOMPARE(all.first().keys(), (QStringList{"name", "ok", "out", "phone", "sec", "time", "video"}));
        // Stored under the profile's key.
        Store::profilePrefix = QStringLiteral("work");
        QVERIFY(CallLog::all().isEmpty());
        QCOMPARE(CallLog::key(), QString("work_call_log"));
        Store::profilePrefix.clear();
    }

    // Three stored values that can't be read as a history: broken JSON, a valid object instead of
    // an array, and an array holding a non-object. Each must read as empty.
    void unreadableHistory_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << "{oops";
        QTest::newRow("an object") << R"({"phone":"491"})";
        QTest::newRow("an array with a number") << R"([{"phone":"491"},5])";
    }
    void unreadableHistory()
    {
        QFETCH(QString, stored);
        // Writes the raw string straight under the history key, bypassing CallLog.
        QVERIFY(prefs::freshPrefs().setString(CallLog::key(), stored));
        QVERIFY(CallLog::all().isEmpty());
        openTab();
        QVERIFY(emptyShown());
        QVERIFY(!clearButton()->isVisibleTo(m_tab));
        // The next call replaces it with a history of one.
        CallLog::add("491", "Ann", false, true, false, 0);
        QCOMPARE(CallLog::all().size(), 1);
        QVERIFY(!emptyShown());
        QCOMPARE(m_tab->model()->rowCount(), 1);
    }

    // "/dev/null/prefs.json" can't be written because /dev/null is not a directory, so the add
    // fails. The change counter and the signal must both stay put; once fresh() gives a writable
    // file, the same add counts exactly once.
    void aFailedWriteLosesOnlyThatEntry()
    {
        const int before = CallLog::changes();
        QSignalSpy changed(CallLog::notifier(), &CallLog::changed);
        prefs::setFilePathForTesting(QStringLiteral("/dev/null/prefs.json"));
        CallLog::add("491", "Ann", false, true, false, 0);
        QCOMPARE(CallLog::changes(), before);
        QCOMPARE(changed.count(), 0);
        m_prefs.fresh();
        CallLog::add("491", "Ann", false, true, false, 0);
        QCOMPARE(CallLog::changes(), before + 1);
        QCOMPARE(changed.count(), 1);
    }

    // A new call adds one row at the top; the rows below stay as they were.
    void newCallInsertsOneRow()
    {
        for (int i = 0; i < 3; ++i)
            CallLog::add(QString::number(491 + i), QStringLiteral("n%1").arg(i), false, true, true, 10);
        openTab();
        // The tester checks the model's consistency after every change and reports any breach as a
        // QtTest failure.
        QAbstractItemModelTester tester(m_tab->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(m_tab->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(m_tab->model(), &QAbstractItemModel::rowsInserted);
        QCOMPARE(m_tab->model()->rowCount(), 3);
        // Rows are newest first, so "n2", the last of the three added, is row 0.
        QCOMPARE(m_tab->model()->row(0).title, QString("n2"));
        // A missed video call: it must arrive as one rowsInserted at row 0 with no model reset,
        // leaving the three older rows untouched.
        CallLog::add("4915", "Ann", true, false, false, 0);
        QCOMPARE(m_tab->model()->rowCount(), 4);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(m_tab->model()->row(0).title, QString("Ann"));
        QVERIFY(m_tab->model()->index(0).data(Qt::AccessibleTextRole).toString().contains("Missed"));
        QCOMPARE(m_tab->model()->index(0).data(Qt::ToolTipRole).toString(), QString("Video call"));
    }

    // The dialog: only "Clear" clears; "Cancel" and dismissing keep the history.
    void clearAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("cancel") << "Cancel" << false;
        // An empty answer stands for dismissing the dialog by tapping outside it.
        QTest::newRow("dismiss") << "" << false;
        QTest::newRow("clear") << "Clear" << true;
    }
    void clearAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(bool, cleared);
        CallLog::add("491", "Ann", false, true, true, 5);
        openTab();
        QVERIFY(clearButton()->isVisible());
        QVERIFY(input::click(m_tab, "Clear"));
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayTitle(), QString("Clear call history?"));
        QCOMPARE(tk::testing::overlayActions(), (QStringList{"Cancel", "Clear"}));
        if (answer.isEmpty())
            QVERIFY(input::tapOutside());
        else
            QVERIFY(input::answer(answer));
        QTRY_VERIFY(!tk::testing::topOverlay());
        // Gives any work queued by the answer a moment to run before the log and the empty view
        // are read.
        QTest::qWait(20);
        QCOMPARE(CallLog::all().isEmpty(), cleared);
        QCOMPARE(emptyShown(), cleared);
    }

    // A row calls back with its phone, its title and its kind, by click or by keys.
    void rowsCallBack()
    {
        QVERIFY(rig().connect());
        // The first entry stores its phone as a number and has no name; the second has no time.
        // Stored order is row order, so the numeric phone must come out as row 0's string
        // "4915550003".
        QVERIFY(prefs::freshPrefs().setString(
            CallLog::key(),
            R"([{"phone":4915550003,"video":false,"out":true,"ok":false,"sec":0,"time":1},
                                                  {"phone":"4915550002","name":"Bea","video":true,"ok":true,"sec":61}])"));
        openTab();
        rig().root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig().root.get()));
        auto *view = m_tab->view();
        // Tab brings the keyboard to the list.
        for (int i = 0; i < 4 && !view->hasFocus(); ++i)
            input::key(m_tab, Qt::Key_Tab);
        QVERIFY(view->hasFocus());
        QCOMPARE(view->currentIndex().row(), 0);
        input::key(m_tab, Qt::Key_Return);
        QCOMPARE(rig().service->phase(), CallPhase::outgoing);
        QCOMPARE(rig().service->peerPhone(), QString("4915550003"));
        // Without a stored name, the call is placed under the phone number.
        QCOMPARE(rig().service->peerName(), QString("4915550003")); // no name: called under the phone
        QVERIFY(!rig().service->video());
        QTRY_VERIFY(qobject_cast<CallPage *>(rig().root->navigator()->top()));
        QVERIFY(input::click(rig().root->navigator()->top(), "End"));
        QTRY_COMPARE(rig().service->phase(), CallPhase::idle);
        // Back to the root and a fresh tab, so the model is rebuilt from a history that now holds
        // the call just ended at the top, which moves Bea to row 2.
        rig().root->navigator()->popUntilFirst();
        openTab();
        // The history grew by the call just made; click the entry for Bea.
        QCOMPARE(m_tab->model()->rowCount(), 3);
        QCOMPARE(m_tab->model()->row(2).title, QString("Bea"));
        const QRect rect = m_tab->view()->visualRect(m_tab->model()->index(2));
        // An invalid rect would mean the row isn't laid out, and the click would land elsewhere.
        QVERIFY(rect.isValid());
        input::clickAt(m_tab->view()->viewport(), rect.center());
        QCOMPARE(rig().service->peerPhone(), QString("4915550002"));
        QCOMPARE(rig().service->peerName(), QString("Bea"));
        QVERIFY(rig().service->video());
    }

    // The home screen's floating new-chat button (56 px, 20 px above the bottom edge) lies
    // over the tab: scrolled to the end, the last row and its call button stand clear of it.
    void lastRowScrollsClearOfTheFloatingButton()
    {
        // Fourteen rows are more than the view shows at once, so there is something to scroll.
        addCalls(14);
        openTab();
        auto *view = m_tab->view();
        QVERIFY(QTest::qWaitForWindowExposed(rig().root.get()));
        // A negative wheel delta scrolls toward the end of the list.
        input::wheelAt(view->viewport(), view->viewport()->rect().center(), -120, 40);
        const QModelIndex last = m_tab->model()->index(m_tab->model()->rowCount() - 1);
        QStyleOptionViewItem option;
        option.rect = view->visualRect(last);
        option.direction = view->layoutDirection();
        // Finds where the call button lies inside the last row, from that row's rect and layout
        // direction.
        const QRect button = CallRowDelegate::buttonRect(option);
        // Maps from viewport to tab coordinates so both edges are measured in one frame.
        const int buttonBottom = view->viewport()->mapTo(m_tab, button.bottomLeft()).y();
        // The floating button's top edge; for a tab 760 px tall that is 760 - 20 - 56 = 684.
        const int floatingTop = m_tab->height() - 20 - 56;
        QVERIFY2(buttonBottom < floatingTop,
                 qPrintable(QStringLiteral("call button ends at %1, the floating button starts at %2")
                                .arg(buttonBottom)
                                .arg(floatingTop)));
        QVERIFY(input::looksRendered(view->viewport(), QStringLiteral("calls-tab-end")));
    }

    // A row's avatar is the app's avatar: the disc follows the theme as everywhere else.
    void avatarsFollowTheTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void avatarsFollowTheTheme()
    {
        QFETCH(bool, dark);
        tk::applyTheme(theme_controller::buildTheme(dark));
        CallLog::add("491", "Ann", false, true, true, 5);
        openTab();
        QVERIFY(QTest::qWaitForWindowExposed(rig().root.get()));
        auto *view = m_tab->view();
        const QRect row = view->visualRect(m_tab->model()->index(0));
        // Near the top of the 40 px disc that starts 16 px in from the row's start edge,
        // above the initial.
        const QPoint inDisc(row.left() + 16 + 20, row.top() + 16 + 6);
        const QImage shot = input::shown(view->viewport());
        // A standalone avatar for the same name, sized to the row's 40 px disc, gives the colour
        // the current theme should produce.
        UserAvatar reference(std::nullopt, QStringLiteral("Ann"), 20);
        reference.resize(40, 40);
        const QImage expected = reference.grab().toImage();
        // Both images are in device pixels, so logical points are scaled by each image's
        // devicePixelRatio.
        const QColor want = expected.pixelColor(QPoint(20, 6) * expected.devicePixelRatio());
        const QColor got = shot.pixelColor(inDisc * shot.devicePixelRatio());
        // A difference of under 8 per channel allows for small rendering differences between the
        // row and the standalone widget.
        QVERIFY2(qAbs(got.red() - want.red()) < 8 && qAbs(got.green() - want.green()) < 8 &&
                     qAbs(got.blue() - want.blue()) < 8,
                 qPrintable(QStringLiteral("disc %1, an avatar %2").arg(got.name(), want.name())));
    }

    // A screen reader hears each row and presses it to call back, as a click does.
    void screenReaderCallsBack()
    {
        QVERIFY(rig().connect());
        QVERIFY(prefs::freshPrefs().setString(
            CallLog::key(),
            R"([{"phone":"4915550002","name":"Bea","video":true,"out":false,"ok":true,"sec":61,"time":1},
                               {"phone":"4915550003","name":"Cy","video":false,"out":true,"ok":false,"sec":0,"time":2}])"));
        openTab();
        QVERIFY(QTest::qWaitForWindowExposed(rig().root.get()));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(m_tab->view());
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QAccessibleInterface *row = nullptr;
        // Cy's row is found by the start of its spoken name rather than by child index.
        for (int i = 0; i < list->childCount() && !row; ++i) {
            QAccessibleInterface *child = list->child(i);
            if (child && child->text(QAccessible::Name).startsWith(QStringLiteral("Cy, ")))
                row = child;
        }
        QVERIFY(row);
        QVERIFY(row->text(QAccessible::Name).contains(QStringLiteral("No answer")));
        QVERIFY(row->text(QAccessible::Name).endsWith(QStringLiteral("Voice call")));
        QVERIFY(row->actionInterface());
        QVERIFY(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Pressing through accessibility must place the same call a click does: outgoing, to Cy's
        // phone, voice only.
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(rig().service->phase(), CallPhase::outgoing);
        QCOMPARE(rig().service->peerPhone(), QString("4915550003"));
        QVERIFY(!rig().service->video());
        rig().service->hangUp();
        QTRY_COMPARE(rig().service->phase(), CallPhase::idle);
    }

    // The seams other screens are set to: the chat screen's call buttons and the home
    // screen's tab factory.
    void routes()
    {
        // The factory hands back a tab that this unique_ptr now owns and deletes.
        std::unique_ptr<QWidget> tab(calls_routes::callsTab("4915550001", "Me"));
        QCOMPARE(tab->objectName(), QString("callsTab"));
        QVERIFY(qobject_cast<CallsTab *>(tab.get()));

        // The call buttons place the call through the application's service.
        QVERIFY(rig().connect());
        auto *service = CallService::instance();
        // The application-wide service gets the short timings and the rig's client, so startCall
        // sends through the rig's socket, where sentNames can see it.
        service->setTimingsForTesting(shortTimings());
        service->attach(rig().client);
        calls_routes::startCall("4915550002", "Bea", true);
        QCOMPARE(service->phase(), CallPhase::outgoing);
        QCOMPARE(service->peerName(), QString("Bea"));
        QVERIFY(service->video());
        // The invite is the only event sent for the call.
        QTRY_COMPARE(rig().sentNames(), QStringList{"call_invite"});
        service->hangUp();
        QTRY_COMPARE(service->phase(), CallPhase::idle);
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn, with init before and
// cleanup after every test.
QTEST_MAIN(TestCallsTab)
#include "tst_calls_tab.moc"
