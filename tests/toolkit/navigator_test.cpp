// The page stack: results reach their waiters, closed routes resume with nothing, and
// closed pages are deleted only after their waiter ran.
#include "toolkit/app_bar.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/testing/overlay_driver.h"
#include "track_result.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QtTest>

namespace {

QCoro::Task<> recordBool(QCoro::Task<std::optional<bool>> task, std::shared_ptr<std::optional<bool>> out,
                         std::shared_ptr<bool> done)
{
    *out = co_await std::move(task);
    *done = true;
}

/// After the push finishes, checks whether the closed page can still be read.
QCoro::Task<> readAfter(QCoro::Task<tk::Result> task, QPointer<QWidget> page, std::shared_ptr<bool> readable)
{
    co_await std::move(task);
    *readable = page && page->objectName() == QLatin1String("second");
}

QCoro::Task<> recordDialog(QWidget *context, std::shared_ptr<Outcome> out)
{
    tk::DialogSpec spec;
    spec.title = QStringLiteral("Sure?");
    spec.actions = {{QStringLiteral("OK"), true}};
    out->value = co_await tk::showDialog(context, spec);
    out->finished = true;
}

QWidget *page(const QString &name)
{
    auto *w = new QLabel(name);
    w->setObjectName(name);
    return w;
}

} // namespace

class NavigatorTest : public QObject {
    Q_OBJECT
    tk::AppRoot *m_root = nullptr;
    tk::Navigator *nav() { return m_root->navigator(); }

private slots:
    void init()
    {
        tk::Navigator::setAnimationsEnabled(false);
        m_root = new tk::AppRoot;
        m_root->resize(400, 700);
        m_root->show();
        tk::navigatorKey().install(m_root->navigator());
        nav()->push(page(QStringLiteral("home")), tk::Transition::None);
    }
    void cleanup() { delete m_root; }

    void popDeliversValueAfterEventLoopTurn()
    {
        auto out = track(nav()->push(page(QStringLiteral("second"))));
        QCOMPARE(nav()->depth(), 2);
        nav()->pop(QVariant(42));
        // The waiter resumes on the next event-loop turn, never inside pop().
        QVERIFY(!out->finished);
        QTRY_VERIFY(out->finished);
        QVERIFY(out->value.has_value());
        QCOMPARE(out->value->toInt(), 42);
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(nav()->top()->objectName(), QStringLiteral("home"));
    }

    void popWithoutValueGivesNothing()
    {
        auto out = track(nav()->push(page(QStringLiteral("second"))));
        nav()->pop();
        QTRY_VERIFY(out->finished);
        QVERIFY(!out->value.has_value());
    }

    void popOnLastRouteIsIgnored()
    {
        nav()->pop();
        QCOMPARE(nav()->depth(), 1);
    }

    void typedPushConvertsValue()
    {
        auto got = std::make_shared<std::optional<bool>>();
        auto done = std::make_shared<bool>(false);
        recordBool(nav()->pushFor<bool>(page(QStringLiteral("picker"))), got, done);
        nav()->pop(QVariant(true));
        QTRY_VERIFY(*done);
        QVERIFY(got->has_value() && **got);
    }

    void replaceClosesTheOldTopWithNothing()
    {
        auto first = track(nav()->push(page(QStringLiteral("a"))));
        auto second = track(nav()->replace(page(QStringLiteral("b"))));
        QTRY_VERIFY(first->finished);
        QVERIFY(!first->value);
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(nav()->top()->objectName(), QStringLiteral("b"));
        nav()->pop(QStringLiteral("done"));
        QTRY_VERIFY(second->finished);
        QCOMPARE(second->value->toString(), QStringLiteral("done"));
    }

    void replaceAllClosesRoutesAndDialogsButKeepsBottomMessage()
    {
        auto a = track(nav()->push(page(QStringLiteral("a"))));
        auto b = track(nav()->push(page(QStringLiteral("b"))));
        auto dialog = std::make_shared<Outcome>();
        dialog->value = QVariant(1);
        recordDialog(nav()->top(), dialog);
        QVERIFY(tk::testing::topOverlay());
        tk::showBottomMessage(nav(), QStringLiteral("Session expired. Please log in again"), 5000);

        nav()->replaceAll(page(QStringLiteral("welcome")));
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(nav()->top()->objectName(), QStringLiteral("welcome"));
        QTRY_VERIFY(a->finished && b->finished && dialog->finished);
        QVERIFY(!a->value && !b->value && !dialog->value);
        QVERIFY(!tk::testing::topOverlay());
        QCOMPARE(tk::testing::bottomMessage(), QStringLiteral("Session expired. Please log in again"));
    }

    void removedRouteResumesItsWaiter()
    {
        auto *middle = page(QStringLiteral("middle"));
        auto out = track(nav()->push(middle));
        nav()->push(page(QStringLiteral("top")));
        nav()->removeRoute(middle);
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(nav()->top()->objectName(), QStringLiteral("top"));
        QTRY_VERIFY(out->finished);
        QVERIFY(!out->value);
    }

    void popUntilFirstKeepsOnlyTheFirst()
    {
        auto a = track(nav()->push(page(QStringLiteral("a"))));
        auto b = track(nav()->push(page(QStringLiteral("b"))));
        nav()->popUntilFirst();
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(nav()->top()->objectName(), QStringLiteral("home"));
        QVERIFY(nav()->top()->isVisible());
        QTRY_VERIFY(a->finished && b->finished);
    }

    void closedPageLivesUntilItsWaiterRanThenGoes()
    {
        auto *second = page(QStringLiteral("second"));
        QPointer<QWidget> guard(second);
        // Code right after co_await may still read the closed page.
        auto readable = std::make_shared<bool>(false);
        readAfter(nav()->push(second), guard, readable);
        nav()->pop();
        QTRY_VERIFY(*readable);
        QTRY_VERIFY(!guard);
    }

    void closedPageIsNoLongerOpenWhileItLives()
    {
        auto *second = page(QStringLiteral("second"));
        auto *inner = new QWidget(second);
        QPointer<QWidget> guard(second);
        nav()->push(second);
        QVERIFY(tk::Navigator::isOpen(second) && tk::Navigator::isOpen(inner));
        nav()->pop();
        // Closed at once, though the page is deleted only after its waiter ran.
        QVERIFY(guard);
        QVERIFY(!tk::Navigator::isOpen(second) && !tk::Navigator::isOpen(inner));
        QTRY_VERIFY(!guard);
        QWidget loose; // in no navigator: nothing closed it
        QVERIFY(tk::Navigator::isOpen(&loose));
    }

    void destroyedNavigatorResumesEveryWaiter()
    {
        auto out = track(nav()->push(page(QStringLiteral("second"))));
        delete m_root;
        m_root = nullptr;
        QTRY_VERIFY(out->finished);
        QVERIFY(!out->value);
        QVERIFY(!tk::navigatorKey().mounted());
        m_root = new tk::AppRoot; // for cleanup()
    }

    void appBarBackClosesItsOwnRoute()
    {
        auto *first = new QWidget;
        auto *firstBar = new tk::AppBar(QStringLiteral("First"), first);
        auto *second = new QWidget;
        auto *secondBar = new tk::AppBar(QStringLiteral("Second"), second);
        nav()->replaceAll(first, tk::Transition::None);
        QVERIFY(!firstBar->backButton()->isVisible()); // nowhere to go back to
        auto out = track(nav()->push(second));
        QVERIFY(secondBar->backButton()->isVisible());
        nav()->push(page(QStringLiteral("third")));
        // A bar below the top closes its own page, not the top one.
        secondBar->backButton()->click();
        QCOMPARE(nav()->depth(), 2);
        QCOMPARE(nav()->top()->objectName(), QStringLiteral("third"));
        QTRY_VERIFY(out->finished);
    }

    void animatedReplaceKeepsOldPageUntilTheFadeEnds()
    {
        tk::Navigator::setAnimationsEnabled(true);
        auto *splash = nav()->top();
        QPointer<QWidget> guard(splash);
        nav()->replace(page(QStringLiteral("next")), tk::Transition::Fade);
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(nav()->top()->objectName(), QStringLiteral("next"));
        QTest::qWait(50);
        QVERIFY(guard); // still under the incoming page while it fades in
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 2000);
        QVERIFY(nav()->top()->isVisible());
        tk::Navigator::setAnimationsEnabled(false);
    }

    void animatedPopSlidesOutThenDeletes()
    {
        tk::Navigator::setAnimationsEnabled(true);
        auto *second = page(QStringLiteral("second"));
        QPointer<QWidget> guard(second);
        nav()->push(second, tk::Transition::Slide);
        QTest::qWait(400);
        QVERIFY(!nav()->pages().first()->isVisible()); // covered pages are hidden
        nav()->pop();
        QVERIFY(nav()->top()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 2000);
        tk::Navigator::setAnimationsEnabled(false);
    }
};

QTEST_MAIN(NavigatorTest)
#include "navigator_test.moc"
