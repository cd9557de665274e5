// Every screen outside home with its dialogs, sheets and menus: as a screen reader and a
// keyboard user meet them (each interactive widget named and of the right role, nothing
// beneath an open dialog, sheet, menu or the lock cover reachable), and in the theme
// chosen while it is open.
#include "core/facilities.h"
#include "core/config.h"
#include "core/i18n.h"
#include "lock/app_lock.h"
#include "lock/app_lock_gate.h"
#include "prefs_sandbox.h"
#include "screen_cases.h"
#include "settings/server_ping.h"
#include "signin_fakes.h"
#include "start/main.h"
#include "start/my_app.h"
#include "start/theme_controller.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/layout_check.h"
#include "toolkit/testing/overlay_driver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QSignalSpy>

using namespace screen_cases;

namespace {

/// Every interface a screen reader can reach from iface, walking down.
void collect(QAccessibleInterface *iface, QSet<QObject *> &objects, int depth = 0)
{
    if (!iface || depth > 64)
        return;
    if (iface->object())
        objects.insert(iface->object());
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), objects, depth + 1);
}

} // namespace

class EveryScreenTest : public QObject {
    Q_OBJECT
    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<FakeVerifier> m_verifier;
    QPointer<MyApp> m_app;

    /// Opens the row's screen; m_case is the row.
    void openCase()
    {
        QFETCH(int, index);
        m_case = &cases().at(index);
        m_case->open(m_app);
        if (m_case->covered)
            QTRY_VERIFY(tk::testing::topOverlay(m_app) || m_app->lockCover());
        QApplication::processEvents();
    }
    const ScreenCase *m_case = nullptr;

    static MyApp *newApp()
    {
        auto *app = new MyApp(std::nullopt, std::nullopt);
        app->resize(420, 780);
        app->show();
        return app;
    }

    /// What the window shows once it stands still (layouts and repaints done, the splash's
    /// logo grown in).
    static QImage look(QWidget *w)
    {
        // The splash's logo grows in over its intro; on a busy machine two grabs may match
        // while it is still growing.
        if (qobject_cast<SplashPage *>(qobject_cast<MyApp *>(w)->navigator()->top()))
            QTest::qWait(SplashPage::kIntroMs + 250);
        QImage last;
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(50);
            QImage now = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (now == last)
                break;
            last = std::move(now);
        }
        return last;
    }

    static QImage grabNow(QWidget *w, const QRect &area)
    {
        QCoreApplication::processEvents();
        return w->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    }

    void table()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases().size(); ++i)
            QTest::newRow(cases().at(i).name) << i;
    }

    void coveredTable()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases().size(); ++i) {
            if (cases().at(i).covered)
                QTest::newRow(cases().at(i).name) << i;
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        AppLang::setDeviceLanguageForTesting(QStringLiteral("en_US"));
        tk::Navigator::setAnimationsEnabled(false);
        AppLockGate::setClockForTesting([] { return g_nowUs; });
        QApplication::setFont(appFont());
        server_ping::setLimitMs(300);
    }

    void init()
    {
        m_prefs.fresh();
        AppLang::set(QString());
        ThemeController::set(ThemeMode::Light);
        config::setServerUrl(QStringLiteral("http://127.0.0.1:9"));
        m_verifier = std::make_unique<FakeVerifier>();
        m_verifier->answer = false; // the lock screen stays
        facilities::setForTesting(m_verifier.get());
        AppLock::instance()->load();
        m_app = newApp();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
    }

    void cleanup()
    {
        delete m_app;
        AppLock::instance()->reset();
        facilities::resetForTesting();
    }

    // In light, dark and Arabic: names in the language shown, whatever the theme.
    void everyControlIsNamedWithItsRole_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("look");
        for (int i = 0; i < cases().size(); ++i) {
            for (const char *look : {"light", "dark", "ar"})
                QTest::newRow(QByteArray(cases().at(i).name) + ", " + look) << i << QString::fromLatin1(look);
        }
    }
    void everyControlIsNamedWithItsRole()
    {
        QFETCH(QString, look);
        if (look == QLatin1String("dark")) {
            delete m_app;
            ThemeController::set(ThemeMode::Dark);
            m_app = newApp();
        } else if (look == QLatin1String("ar")) {
            AppLang::set(QStringLiteral("ar"));
        }
        openCase();
        const QStringList problems = tk::testing::accessibilityProblems(m_app, m_case->roles);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // Tab stays on top, and a screen reader is offered nothing of the pages beneath.
    void nothingBeneathIsReachable_data() { coveredTable(); }
    void nothingBeneathIsReachable()
    {
        openCase();
        QWidget *top = m_app->lockCover();
        if (auto *overlay = tk::testing::topOverlay(m_app); overlay && (!top || tk::AppRoot::layerOf(overlay) ==
                                                                                     tk::Layer::AboveLock))
            top = overlay;
        QVERIFY(top);
        QWidget *pages = m_app->navigator();
        for (int i = 0; i < 24; ++i) {
            QWidget *focus = m_app->focusWidget();
            QVERIFY(focus);
            QVERIFY2(top == focus || top->isAncestorOf(focus),
                     qPrintable(QStringLiteral("Tab %1 reached %2").arg(i).arg(focus->objectName())));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // A page that asks for the keyboard (a timer, a page that came to the top) does
        // not get it, and its shortcuts are off.
        QWidget *focusBefore = m_app->focusWidget();
        auto *beneath = pages->findChild<QLineEdit *>();
        QVERIFY(beneath);
        beneath->setFocus();
        QCOMPARE(m_app->focusWidget(), focusBefore);
        int hits = 0;
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), m_app->navigator()->top());
        connect(shortcut, &QShortcut::activated, this, [&hits] { ++hits; });
        QTest::keyClick(focusBefore, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(hits, 0);
        QSet<QObject *> offered;
        collect(QAccessible::queryAccessibleInterface(m_app), offered);
        QVERIFY(offered.contains(top));
        QVERIFY(!offered.contains(pages));
        for (QObject *o : std::as_const(offered)) {
            auto *w = qobject_cast<QWidget *>(o);
            QVERIFY2(!w || !pages->isAncestorOf(w), qPrintable(w->objectName()));
        }
    }

    // A screen open while the theme changes looks as one opened in the new theme: every
    // colour it shows comes from the theme, none was taken once when it was built.
    void followsAThemeChosenWhileOpen_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("toDark");
        for (int i = 0; i < cases().size(); ++i) {
            QTest::newRow(QByteArray(cases().at(i).name) + " to dark") << i << true;
            QTest::newRow(QByteArray(cases().at(i).name) + " to light") << i << false;
        }
    }
    void followsAThemeChosenWhileOpen()
    {
        QFETCH(int, index);
        QFETCH(bool, toDark);
        // The splash paints only the brand's fixed colours, and it moves on by itself after
        // its intro: two looks taken apart in time differ whatever the theme does.
        if (QByteArray(cases().at(index).name) == "splash")
            QSKIP("the splash has no theme colours");
        delete m_app;
        ThemeController::set(toDark ? ThemeMode::Light : ThemeMode::Dark);
        m_app = newApp();
        openCase();
        ThemeController::set(toDark ? ThemeMode::Dark : ThemeMode::Light);
        const QImage changed = look(m_app);
        delete m_app;
        AppLock::instance()->reset();
        AppLock::instance()->save();
        m_app = newApp();
        openCase();
        const QImage fresh = look(m_app);
        QCOMPARE(changed.size(), fresh.size());
        int differing = 0;
        QRect where;
        for (int y = 0; y < fresh.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(changed.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(fresh.constScanLine(y));
            for (int x = 0; x < fresh.width(); ++x) {
                const int d = qAbs(qRed(a[x]) - qRed(b[x])) + qAbs(qGreen(a[x]) - qGreen(b[x])) +
                              qAbs(qBlue(a[x]) - qBlue(b[x]));
                if (d > 48) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
            }
        }
        // A text cursor may blink in one and not the other.
        QVERIFY2(differing <= 60, qPrintable(QStringLiteral("%1 pixels differ in %2,%3 %4x%5")
                                                 .arg(differing)
                                                 .arg(where.x())
                                                 .arg(where.y())
                                                 .arg(where.width())
                                                 .arg(where.height())));
    }

    // Each stop Tab reaches is marked while it has the keyboard, in both themes: the
    // widget looks clearly different with the focus and without it.
    void everyKeyboardStopShowsItsFocus_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("dark");
        for (int i = 0; i < cases().size(); ++i) {
            QTest::newRow(QByteArray(cases().at(i).name) + ", light") << i << false;
            QTest::newRow(QByteArray(cases().at(i).name) + ", dark") << i << true;
        }
    }
    void everyKeyboardStopShowsItsFocus()
    {
        QFETCH(bool, dark);
        delete m_app;
        ThemeController::set(dark ? ThemeMode::Dark : ThemeMode::Light);
        m_app = newApp();
        openCase();
        QStringList unmarked;
        QList<QPair<QWidget *, QString>> seen; // a label with links keeps the focus from link to link
        for (int i = 0; i < 30; ++i) {
            QWidget *focus = m_app->focusWidget();
            QVERIFY(focus);
            auto *label = qobject_cast<QLabel *>(focus);
            const QPair<QWidget *, QString> stop{focus, label ? label->selectedText() : QString()};
            if (seen.contains(stop))
                break;
            seen.append(stop);
            // The window or a page that was given the keyboard is no stop for Tab.
            if (focus->focusPolicy() & Qt::TabFocus) {
                const QRect area = QRect(focus->mapTo(m_app, QPoint(0, 0)), focus->size()).intersected(m_app->rect());
                const QImage with = grabNow(m_app, area);
                focus->clearFocus();
                const QImage without = grabNow(m_app, area);
                int marked = 0;
                for (int y = 0; y < with.height(); ++y) {
                    for (int x = 0; x < with.width(); ++x) {
                        const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
                        if (qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 90)
                            ++marked;
                    }
                }
                // A 2 px ring round even a small button is well over this; a blinking cursor
                // alone is not.
                if (marked < 60)
                    unmarked.append(QStringLiteral("%1 (%2 px)").arg(focus->objectName()).arg(marked));
                focus->setFocus(label ? Qt::OtherFocusReason : Qt::TabFocusReason);
                if (label) // back on the same link
                    while (label->selectedText() != stop.second && !stop.second.isEmpty() && i++ < 30)
                        QTest::keyClick(label, Qt::Key_Tab);
            }
            QTest::keyClick(m_app->focusWidget(), Qt::Key_Tab);
        }
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QStringLiteral(", "))));
    }

    // On a phone-wide window the longer scripts wrap or end in an ellipsis; nothing is
    // cut off at an edge.
    void textsFitANarrowWindow_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("lang");
        for (int i = 0; i < cases().size(); ++i) {
            for (const char *lang : {"ml", "ta", "ar"})
                QTest::newRow(QByteArray(cases().at(i).name) + ", " + lang) << i << QString::fromLatin1(lang);
        }
    }
    void textsFitANarrowWindow()
    {
        QFETCH(QString, lang);
        AppLang::set(lang);
        m_app->resize(400, 780);
        openCase();
        QTest::qWait(20);
        const QStringList cut = tk::testing::textsCutShort(m_app);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }
};

QTEST_MAIN(EveryScreenTest)
#include "every_screen_test.moc"
