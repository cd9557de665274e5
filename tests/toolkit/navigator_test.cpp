// The page stack: results reach their waiters, closed routes resume with nothing, and
// closed pages are deleted only after their waiter ran.
#include "toolkit/app_bar.h"
#include "toolkit/app_root.h"
#include "toolkit/keyboard.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/testing/overlay_driver.h"
#include "track_result.h"
#include "user_input.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>
#include <QSignalSpy>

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

/// A page that counts how often it is painted.
class CountingPage : public QWidget {
public:
    explicit CountingPage(const QString &name) { setObjectName(name); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

QStringList namesOf(const QList<QWidget *> &pages)
{
    QStringList out;
    for (auto *p : pages)
        out.append(p->objectName());
    return out;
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

    void waitersResumeBeforeTheirHostGoes_data()
    {
        QTest::addColumn<QString>("open"); // what is open when the window goes
        QTest::addColumn<QVariant>("value"); // what its waiter gets (invalid: nothing)
        QTest::newRow("route") << "route" << QVariant();
        QTest::newRow("route closed, its waiter not run yet") << "closed route" << QVariant(7);
        QTest::newRow("dialog") << "dialog" << QVariant();
        QTest::newRow("dialog closed, its waiter not run yet") << "closed dialog" << QVariant(3);
        QTest::newRow("sheet") << "sheet" << QVariant();
        QTest::newRow("menu") << "menu" << QVariant();
    }
    void waitersResumeBeforeTheirHostGoes()
    {
        QFETCH(QString, open);
        QFETCH(QVariant, value);
        QWidget *home = nav()->top();
        std::shared_ptr<Outcome> out;
        if (open.endsWith("route")) {
            out = track(nav()->push(page(QStringLiteral("second"))));
            if (open == "closed route")
                nav()->pop(7);
        } else if (open.endsWith("dialog")) {
            out = track(tk::showDialog(home, tk::DialogSpec{QStringLiteral("Sure?")}));
            if (open == "closed dialog")
                tk::closeOverlay(tk::testing::topOverlay(m_root), 3);
        } else if (open == "sheet") {
            out = track(tk::showSheet(home, tk::SheetSpec{new QLabel(QStringLiteral("Pick"))}));
        } else {
            out = track(tk::showMenu(home, QPoint(10, 10), {{QStringLiteral("Copy"), 1}}));
        }
        QVERIFY(!out->finished);
        delete m_root;
        m_root = nullptr;
        // At once: when the window goes at exit there is no later event-loop turn, and a
        // waiter left suspended would leak and never run the code after its co_await.
        QVERIFY(out->finished);
        QCOMPARE(out->value.has_value(), value.isValid());
        if (value.isValid())
            QCOMPARE(*out->value, value);
        QTest::qWait(20); // a queued resumption, had one been left, would run now
        QCOMPARE(out->runs, 1);
        m_root = new tk::AppRoot; // for cleanup()
    }

    void replaceRouteAtAnyDepth_data()
    {
        QTest::addColumn<int>("at"); // the route replaced; -1: a page that is no route
        QTest::addColumn<QStringList>("after");
        QTest::newRow("beneath the top") << 1 << QStringList{"home", "next", "call"};
        QTest::newRow("at the bottom") << 0 << QStringList{"next", "splash", "call"};
        QTest::newRow("the top") << 2 << QStringList{"home", "splash", "next"};
        QTest::newRow("no route") << -1 << QStringList{"home", "splash", "call"};
    }
    void replaceRouteAtAnyDepth()
    {
        QFETCH(int, at);
        QFETCH(QStringList, after);
        const QList<std::shared_ptr<Outcome>> outcomes{
            track(nav()->replaceAll(page(QStringLiteral("home")), tk::Transition::None)),
            track(nav()->push(page(QStringLiteral("splash")))),
            track(nav()->push(page(QStringLiteral("call")))),
        };
        QLabel loose;
        QWidget *old = at >= 0 ? nav()->pages().at(at) : &loose;
        QPointer<QWidget> oldGuard = at >= 0 ? old : nullptr;
        QPointer<QWidget> next = page(QStringLiteral("next"));
        auto done = track(nav()->replaceRoute(old, next));
        QCOMPARE(namesOf(nav()->pages()), after);
        if (at < 0) {
            QTRY_VERIFY(done->finished);
            QVERIFY(!done->value);
            QTRY_VERIFY(!next); // it was handed over, and nothing shows it
            for (const auto &o : outcomes)
                QVERIFY(!o->finished);
            return;
        }
        QTRY_VERIFY(outcomes.at(at)->finished);
        QVERIFY(!outcomes.at(at)->value);
        QTRY_VERIFY(!oldGuard);
        QCOMPARE(next->isVisible(), at == 2);
        QVERIFY(nav()->top()->isVisible());
        // Beneath the top it waits until the routes above it close.
        while (nav()->top() != next)
            nav()->pop();
        QVERIFY(next->isVisible());
        if (nav()->canPop()) {
            nav()->pop(QStringLiteral("closed"));
            QTRY_VERIFY(done->finished);
            QCOMPARE(done->value->toString(), QStringLiteral("closed"));
        }
    }

    void escapeDoesWhatTheBackButtonDoes_data()
    {
        QTest::addColumn<QString>("bar"); // the page's app bar
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("handled"); // runs of the bar's own back handler
        QTest::newRow("back button") << "plain" << true << 0;
        QTest::newRow("back button with its own handler") << "handler" << false << 1;
        QTest::newRow("back button hidden") << "hidden" << false << 0;
        QTest::newRow("no app bar") << "none" << false << 0;
        // A screen with a bar of its own names its back button.
        QTest::newRow("marked back button") << "marked" << true << 0;
        // A shown close button (a search's) answers before the back button.
        QTest::newRow("close before back") << "close" << false << 1;
        QTest::newRow("unmarked close button") << "unmarked" << true << 0;
    }
    void escapeDoesWhatTheBackButtonDoes()
    {
        QFETCH(QString, bar);
        QFETCH(bool, closes);
        QFETCH(int, handled);
        auto *second = new QWidget;
        second->setObjectName(QStringLiteral("second"));
        auto *v = new QVBoxLayout(second);
        int handlerRuns = 0;
        if (bar != "none" && bar != "marked") {
            auto *appBar = new tk::AppBar(QStringLiteral("Second"), second);
            v->addWidget(appBar);
            if (bar == "handler")
                connect(appBar, &tk::AppBar::backPressed, this, [&handlerRuns] { ++handlerRuns; });
            if (bar == "hidden")
                appBar->setBackVisible(false);
        }
        if (bar == "marked" || bar == "close" || bar == "unmarked") {
            auto *button = new QToolButton(second);
            v->addWidget(button);
            if (bar == "marked") {
                connect(button, &QToolButton::clicked, this, [this, second] { nav()->close(second); });
                tk::setEscapeRole(button, tk::EscapeRole::Back);
            } else {
                connect(button, &QToolButton::clicked, this, [&handlerRuns] { ++handlerRuns; });
                if (bar == "close")
                    tk::setEscapeRole(button, tk::EscapeRole::Close);
            }
        }
        auto *field = new QLineEdit(second);
        v->addWidget(field);
        auto out = track(nav()->push(second));
        // Escape typed in the page's field, which has no use for it, reaches the page.
        QVERIFY(QTest::qWaitForWindowActive(m_root));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        palvo::test::input::key(field, Qt::Key_Escape);
        QCOMPARE(handlerRuns, handled);
        if (closes) {
            QCOMPARE(nav()->depth(), 1);
            QTRY_VERIFY(out->finished);
            QVERIFY(!out->value);
        } else {
            QTest::qWait(20);
            QCOMPARE(nav()->depth(), 2);
            QVERIFY(!out->finished);
        }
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

    // While a page slides in, the page beneath stays as it is: it was painted again under
    // the incoming page on every frame, which made opening a long chat list's chat heavy.
    // On the way back it is uncovered and painted as it comes into view.
    void slidingPageLeavesThePageBeneathUnpainted()
    {
        auto *beneath = new CountingPage(QStringLiteral("beneath"));
        nav()->push(beneath, tk::Transition::None);
        QVERIFY(QTest::qWaitForWindowExposed(m_root));
        QTRY_VERIFY(beneath->paints > 0);
        tk::Navigator::setAnimationsEnabled(true);
        auto *incoming = new CountingPage(QStringLiteral("incoming"));
        nav()->push(incoming, tk::Transition::Slide);
        QTest::qWait(40); // the first frame
        const int before = beneath->paints;
        const int incomingBefore = incoming->paints;
        QTest::qWait(150);
        QVERIFY2(incoming->paints > incomingBefore, "the slide drew no frames");
        QCOMPARE(beneath->paints, before);
        QTest::qWait(300);
        nav()->pop();
        QTRY_VERIFY_WITH_TIMEOUT(beneath->paints > before, 2000);
        tk::Navigator::setAnimationsEnabled(false);
    }

    // Pages with bars slide in and out and the window shows each page whole after, with
    // nothing of the other left over (a bar that skipped its background left the chat's
    // title and buttons on the chat list's bar).
    void slidesLeaveNoPixelsBehind()
    {
        const auto barred = [](const QString &title) {
            auto *w = new QWidget;
            w->setObjectName(title);
            auto *column = new QVBoxLayout(w);
            column->setContentsMargins(0, 0, 0, 0);
            auto *bar = new tk::AppBar(title, w);
            bar->addAction(QStringLiteral("call"), QStringLiteral("Call"), QStringLiteral("callButton"));
            column->addWidget(bar);
            column->addWidget(new QLabel(title + QStringLiteral(" body")), 1);
            return w;
        };
        nav()->push(barred(QStringLiteral("First")), tk::Transition::None);
        QVERIFY(QTest::qWaitForWindowExposed(m_root));
        tk::Navigator::setAnimationsEnabled(true);
        nav()->push(barred(QStringLiteral("Second page title")), tk::Transition::Slide);
        QTest::qWait(500);
        QVERIFY(palvo::test::input::looksRendered(m_root, QStringLiteral("navigator-pushed")));
        nav()->pop();
        QTest::qWait(500);
        QVERIFY(palvo::test::input::looksRendered(m_root, QStringLiteral("navigator-popped")));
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
