// The main window and its engine, driven directly: geometry, messages, the title-bar
// attribute, fonts, lifecycle and the window class's lifetime.
#include "engine/desktop_engine.h"
#include "host_window.h"
#include "palvo/host.h"
#include "palvo/plugin_registrar.h"
#include "plat/system.h"
#include "runner_fixture.h"
#include "runner_main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

using namespace runner_test;

namespace {

/// Opens a HostWindow on the fake application and waits until it is revealed.
std::unique_ptr<HostWindow> openRevealed()
{
    // Builds the window over the smoke data folder's project and returns nullptr if OpenWindow
    // fails, so a caller's QVERIFY(window) fails before anything dereferences it.
    auto window = std::make_unique<HostWindow>(EngineProject(smokeDataFolder()));
    if (!window->OpenWindow(QStringLiteral("Palvo"), {10, 10}, {1280, 720}))
        return nullptr;
    // The window opens hidden, so this polls the platform for up to 5000 ms until it reports the
    // window visible; a timeout also gives nullptr.
    if (!QTest::qWaitFor([&] { return plat::isWindowVisible(window->windowHandle()); }, 5000))
        return nullptr;
    return window;
}

// Goes from the window's view controller to the view and then to the widget that shows it; callers
// use it only after a successful open, because a failed open leaves viewController() null.
QWidget *viewOf(const HostWindow &w)
{
    return DesktopViewWidget(DesktopViewControllerGetView(w.viewController()));
}

// Gives the engine behind the controller, which tests query for font reload counts, the plugin
// registrar and the lifecycle state.
DesktopEngineRef engineOf(const HostWindow &w)
{
    return DesktopViewControllerGetEngine(w.viewController());
}

} // namespace

// Each slot drives one window through platform messages or settings and checks the host widget,
// the hosted view, engine counters and the trace events.
class HostWindowTest : public QObject {
    Q_OBJECT

private:
    // Filled by the engine trace hook and cleared in init, so a count such as fonts_reloaded
    // covers only the running test.
    QStringList m_trace;
    // Under the test-mode generic data location, so font files the tests add never reach the real
    // user profile.
    QString m_fonts;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Before the first window: the font folders are taken when the watch starts.
        m_fonts = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/fonts");
        // mkpath also returns true when the folder already exists, so a second run over the same
        // test location still passes.
        QVERIFY(QDir().mkpath(m_fonts));
        prepareApplication();
        // Set once for the whole run, so every window opened by the slots below sees it.
        qputenv("FAKE_APP_STAY_OPEN", "1");
        // The hook captures this, which is why cleanupTestCase clears it before the test object
        // goes away.
        DesktopEngineSetTraceHook([this](const QString &e) { m_trace << e; });
    }
    void cleanupTestCase() { DesktopEngineSetTraceHook({}); }
    void init()
    {
        m_trace.clear();
        // Removing the stored theme value makes each test start with no value unless it writes one
        // itself.
        plat::removeUserValue(QStringLiteral("Personalize"), QStringLiteral("AppsUseLightTheme"));
    }
    // Runs pending deleteLater deletions now, so widgets scheduled for deletion by one test are
    // gone before the next starts.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void opensHiddenAtItsPlaceAndHostsTheViewFillingIt()
    {
        HostWindow window{EngineProject(smokeDataFolder())};
        QVERIFY(window.OpenWindow(QStringLiteral("Palvo"), {10, 10}, {1280, 720}));
        QWidget *host = plat::widget(window.windowHandle());
        QVERIFY(host);
        // Still hidden right after OpenWindow; the reveal is awaited at the end of the test.
        QVERIFY(!host->isVisible());
        QCOMPARE(host->windowTitle(), QStringLiteral("Palvo"));
        QCOMPARE(host->geometry(), QRect(10, 10, 1280, 720));
        // 96 is the DPI at a scale factor of 1; the scale test expects 144 at 1.5.
        QCOMPARE(DesktopGetDpiForMonitor(plat::monitorFromWindow(window.windowHandle())), 96);

        QWidget *view = viewOf(window);
        QCOMPARE(view->parentWidget(), host);
        // host->rect() is (0, 0, 1280, 720), so the view covers the whole client area from its
        // origin.
        QCOMPARE(view->geometry(), host->rect());
        QTRY_VERIFY(host->isVisible());
    }

    void sizeAndActivateReachTheContent()
    {
        auto window = openRevealed();
        QVERIFY(window);
        QWidget *host = plat::widget(window->windowHandle());
        QWidget *view = viewOf(*window);

        // The view follows the host synchronously: after resizing to 900x500 it sits at (0, 0)
        // with the same size.
        host->resize(900, 500);
        QCOMPARE(view->geometry(), QRect(0, 0, 900, 500));

        // Focus elsewhere in the window first; activation brings it back into the view.
        auto *other = new QWidget(host);
        other->setFocusPolicy(Qt::StrongFocus);
        other->show();
        other->setFocus();
        QCOMPARE(host->focusWidget(), other);
        // A wparam of 1 means activation, as in the lifecycle row "activate"; 0 would mean
        // deactivation.
        plat::sendMessage(window->windowHandle(), plat::Msg::Activate, 1);
        QWidget *focused = host->focusWidget();
        // Either the view itself or any child of it holding focus counts as focus returning to the
        // content.
        QVERIFY(focused && (focused == view || view->isAncestorOf(focused)));
    }

    void syntheticDpiChangeAppliesTheSuggestedRectangle()
    {
        auto window = openRevealed();
        QVERIFY(window);
        // Given as left, top, right, bottom: an 800x600 rectangle whose corner is at (30, 40).
        const plat::Rect suggested{30, 40, 30 + 800, 40 + 600};
        // The new DPI travels in wparam and the suggestion's address in lparam; the pointer stays
        // valid because sendMessage delivers the message before returning.
        plat::sendMessage(window->windowHandle(), plat::Msg::DpiChanged, 144,
                          reinterpret_cast<plat::LParam>(&suggested));
        // The window takes the suggestion exactly and the view is resized to its 800x600 client
        // size.
        QCOMPARE(plat::windowRect(window->windowHandle()), suggested);
        QCOMPARE(viewOf(*window)->size(), QSize(800, 600));
    }

    void titleBarFollowsThePerUserSetting_data()
    {
        QTest::addColumn<int>("lightTheme"); // -1: no value stored
        QTest::addColumn<int>("expected");   // -1: attribute untouched
        // A stored 0 (dark apps) must set the dark attribute to true, a stored 1 to false, and no
        // stored value must leave the attribute never set.
        QTest::newRow("dark apps") << 0 << 1;
        QTest::newRow("light apps") << 1 << 0;
        QTest::newRow("no value") << -1 << -1;
    }
    void titleBarFollowsThePerUserSetting()
    {
        QFETCH(int, lightTheme);
        QFETCH(int, expected);
        const QString key = QStringLiteral("Personalize");
        const QString name = QStringLiteral("AppsUseLightTheme");
        // For the "no value" row nothing is written, relying on init having removed any earlier
        // value.
        if (lightTheme >= 0)
            QVERIFY(plat::writeUserDword(key, name, quint32(lightTheme)));

        HostWindow window{EngineProject(smokeDataFolder())};
        QVERIFY(window.OpenWindow(QStringLiteral("Palvo"), {10, 10}, {1280, 720}));
        // An empty optional means the attribute was never set on the window, as opposed to set to
        // false.
        const auto attribute = plat::windowAttribute(window.windowHandle(), plat::kAttributeImmersiveDarkMode);
        if (expected < 0)
            QVERIFY(!attribute.has_value());
        else
            QCOMPARE(attribute, std::optional<bool>(expected == 1));
    }

    void titleBarRecoloursWhenTheSettingChanges()
    {
        const QString key = QStringLiteral("Personalize");
        const QString name = QStringLiteral("AppsUseLightTheme");
        // Starting from light apps, the attribute begins as false.
        QVERIFY(plat::writeUserDword(key, name, 1));
        HostWindow window{EngineProject(smokeDataFolder())};
        QVERIFY(window.OpenWindow(QStringLiteral("Palvo"), {10, 10}, {1280, 720}));
        const auto dark = [&] {
            return plat::windowAttribute(window.windowHandle(), plat::kAttributeImmersiveDarkMode);
        };
        QCOMPARE(dark(), std::optional<bool>(false));

        // Written by rename (QSettings): only the folder watch sees the new file.
        QVERIFY(plat::writeUserDword(key, name, 0));
        // QTRY polls, by default for up to five seconds, because the change reaches the window
        // only after the watch reports the rewritten file.
        QTRY_COMPARE(dark(), std::optional<bool>(true));
        QVERIFY(plat::writeUserDword(key, name, 1));
        QTRY_COMPARE(dark(), std::optional<bool>(false));
    }

    void fontChangeReloadsOnlyWithAController()
    {
        auto window = openRevealed();
        QVERIFY(window);
        plat::sendMessage(window->windowHandle(), plat::Msg::FontChange);
        // One FontChange message gives exactly one reload on the engine and one fonts_reloaded
        // trace event.
        QCOMPARE(DesktopEngineFontReloadCount(engineOf(*window)), 1);
        QCOMPARE(m_trace.count(QStringLiteral("fonts_reloaded")), 1);
        // After the reload the application font lists both fallback families by name.
        const QStringList families = QApplication::font().families();
        QVERIFY(families.contains(QStringLiteral("Noto Color Emoji")));
        QVERIFY(families.contains(QStringLiteral("Noto Sans Malayalam")));

        // Without a controller (the engine could not start) nothing reloads.
        m_trace.clear();
        // noEntryDataFolder makes OpenWindow fail, yet a window handle still exists while the view
        // controller stays null.
        HostWindow broken{EngineProject(noEntryDataFolder())};
        QVERIFY(!broken.OpenWindow(QStringLiteral("Palvo"), {10, 10}, {1280, 720}));
        QVERIFY(broken.windowHandle());
        QVERIFY(!broken.viewController());
        plat::sendMessage(broken.windowHandle(), plat::Msg::FontChange);
        // The trace was cleared after the first window's reload, so any fonts_reloaded here could
        // only come from the broken window.
        QVERIFY(!m_trace.contains(QStringLiteral("fonts_reloaded")));
    }

    void aNewUserFontSendsAFontChange()
    {
        auto window = openRevealed();
        QVERIFY(window);
        // The contents are not a real font; only the appearance and removal of a file in the
        // watched folder matter.
        QFile font(m_fonts + QStringLiteral("/added.ttf"));
        QVERIFY(font.open(QIODevice::WriteOnly));
        font.write("not really a font");
        font.close();
        // Adding the file causes the first reload and removing it the second, so the count goes 1
        // then 2.
        QTRY_COMPARE(DesktopEngineFontReloadCount(engineOf(*window)), 1);
        QVERIFY(font.remove());
        QTRY_COMPARE(DesktopEngineFontReloadCount(engineOf(*window)), 2);
    }

    void aPluginDelegateClaimingAMessageStopsTheBaseHandler()
    {
        auto window = openRevealed();
        QVERIFY(window);
        QWidget *view = viewOf(*window);
        // The delegate is registered under the plugin name "TestPlugin".
        DesktopPluginRegistrar *registrar = DesktopEngineGetPluginRegistrar(engineOf(*window), "TestPlugin");
        bool claim = true;
        // Returning a value claims the message and becomes sendMessage's result; std::nullopt
        // passes the message on to the base handler.
        registrar->addTopLevelWindowProcDelegate(
            [&claim](quintptr, int message, quintptr, qintptr) -> std::optional<qintptr> {
                if (claim && message == int(plat::Msg::Size))
                    return 42;
                return std::nullopt;
            });

        // The view is shrunk first, so that any resize by the base handler shows up in its size.
        view->setGeometry(0, 0, 10, 10);
        // While claimed, the send returns the delegate's 42 and the view keeps its 10x10 size.
        QCOMPARE(plat::sendMessage(window->windowHandle(), plat::Msg::Size, 0, plat::packSize(1280, 720)), 42);
        QCOMPARE(view->size(), QSize(10, 10));
        // The lambda holds claim by reference, so clearing it here makes the delegate return
        // std::nullopt from now on.
        claim = false;
        plat::sendMessage(window->windowHandle(), plat::Msg::Size, 0, plat::packSize(1280, 720));
        // Unclaimed, the base handler resizes the view to the packed 1280x720.
        QCOMPARE(view->size(), QSize(1280, 720));
    }

    void lifecycleFollowsWindowMessages_data()
    {
        QTest::addColumn<int>("message");
        QTest::addColumn<quintptr>("wparam");
        QTest::addColumn<int>("expected");
        // Activation with wparam 1 gives Resumed and with 0 gives Inactive; a minimising Size and
        // a ShowWindow with wparam 0 both give Hidden.
        QTest::newRow("activate") << int(plat::Msg::Activate) << quintptr(1) << int(palvo::Lifecycle::Resumed);
        QTest::newRow("deactivate") << int(plat::Msg::Activate) << quintptr(0) << int(palvo::Lifecycle::Inactive);
        QTest::newRow("minimise") << int(plat::Msg::Size) << quintptr(plat::SizeKind::Minimized)
                                  << int(palvo::Lifecycle::Hidden);
        QTest::newRow("hide") << int(plat::Msg::ShowWindow) << quintptr(0) << int(palvo::Lifecycle::Hidden);
    }
    void lifecycleFollowsWindowMessages()
    {
        QFETCH(int, message);
        QFETCH(quintptr, wparam);
        QFETCH(int, expected);
        auto window = openRevealed();
        QVERIFY(window);
        // The mapper only observes: the base handler still runs (returns 0 for these).
        plat::sendMessage(window->windowHandle(), plat::Msg(message), wparam, plat::packSize(1280, 720));
        QCOMPARE(int(DesktopEngineLifecycle(engineOf(*window))), expected);
    }

    void theClassGoesOnlyWithTheLastWindowObject()
    {
        // The class name is read before any window object exists, so later checks all refer to the
        // same class.
        const QString cls = Win32Window::windowClassName();
        auto first = std::make_unique<Win32Window>();
        auto second = std::make_unique<Win32Window>();
        QVERIFY(first->OpenWindow(QStringLiteral("one"), {0, 0}, {100, 100}));
        const plat::WindowHandle firstHandle = first->windowHandle();
        // A second OpenWindow on one object tears its first window down.
        QVERIFY(first->OpenWindow(QStringLiteral("one again"), {0, 0}, {100, 100}));
        // The handle from the first OpenWindow no longer names a window.
        QVERIFY(!plat::isWindow(firstHandle));
        QVERIFY(second->OpenWindow(QStringLiteral("two"), {0, 0}, {100, 100}));

        // With the second object still alive, destroying the first must leave the class
        // registered.
        first.reset();
        QVERIFY(plat::isClassRegistered(cls));
        // This destroys the second window but not the object that owns it.
        second->TearDownWindow();
        QVERIFY(plat::isClassRegistered(cls)); // the object still lives
        second.reset();
        // Only when the last window object is destroyed is the class unregistered.
        QVERIFY(!plat::isClassRegistered(cls));
    }

    void closingWithoutExitOnCloseDoesNotQuit()
    {
        auto window = openRevealed();
        QVERIFY(window);
        bool quitEarly = false;
        // Closing at 0 ms, exiting with 7 at 300 ms, and exiting with 8 after 5000 ms as a
        // fallback that also sets quitEarly.
        QTimer::singleShot(0, [&] { plat::widget(window->windowHandle())->close(); });
        QTimer::singleShot(300, [&] { QCoreApplication::exit(7); });
        QTimer::singleShot(5000, [&] {
            quitEarly = true;
            QCoreApplication::exit(8);
        });
        // runMessageLoop returns the exit code, so 7 shows the loop kept running past the close
        // until the 300 ms timer ended it.
        QCOMPARE(plat::runMessageLoop(), 7);
        QVERIFY(!quitEarly);
        // After the close, both the window handle and the view controller are cleared.
        QVERIFY(!window->windowHandle());
        QVERIFY(!window->viewController());
    }
};

QTEST_MAIN(HostWindowTest)
#include "tst_host_window.moc"
