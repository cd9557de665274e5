// Run with QT_SCALE_FACTOR=1.5: the window is scaled once, not twice.
#include "engine/desktop_engine.h"
#include "host_window.h"
#include "runner_fixture.h"
#include "runner_main.h"

#include <QStandardPaths>
#include <QWidget>
#include <QWindow>
#include <QTest>
#include <QSignalSpy>

class RunnerScaleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        prepareApplication();
        qputenv("FAKE_APP_STAY_OPEN", "1");
    }

    void opensAt1920By1080PhysicalAt15_15()
    {
        // Guards that the scale factor of 1.5 is actually set, since every expected value below
        // depends on it.
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("1.5"));
        HostWindow window{EngineProject(runner_test::smokeDataFolder())};
        QVERIFY(window.OpenWindow(QStringLiteral("Palvo"), {10, 10}, {1280, 720}));
        // 96 scaled by 1.5 gives the expected 144.
        QCOMPARE(DesktopGetDpiForMonitor(plat::monitorFromWindow(window.windowHandle())), 144);

        QWidget *host = plat::widget(window.windowHandle());
        // The widget keeps its logical geometry of 10, 10, 1280x720.
        QCOMPARE(host->geometry(), QRect(10, 10, 1280, 720));
        QCOMPARE(host->devicePixelRatioF(), 1.5);
        // Physical values are scaled once by 1.5: 10 becomes 15, 1280 becomes 1920 and 720 becomes
        // 1080.
        QCOMPARE(plat::windowRect(window.windowHandle()), (plat::Rect{15, 15, 15 + 1920, 15 + 1080}));
        // The client bounds are in physical pixels and start at the origin.
        QCOMPARE(window.ClientBounds(), (plat::Rect{0, 0, 1920, 1080}));
        QTRY_VERIFY(host->isVisible());
        // The QWindow also reports logical geometry, so no second scaling took place.
        QCOMPARE(host->windowHandle()->geometry(), QRect(10, 10, 1280, 720));
        // The view fills the client area in logical pixels too.
        QCOMPARE(DesktopViewWidget(DesktopViewControllerGetView(window.viewController()))->geometry(),
                 QRect(0, 0, 1280, 720));
    }
};

QTEST_MAIN(RunnerScaleTest)
#include "tst_runner_scale.moc"
