// Run on two offscreen screens of ratio 1 and 2 (two_screens.json): moving the window to
// the other screen delivers a DPI change whose suggested rectangle keeps its logical size.
#include "engine/desktop_engine.h"
#include "host_window.h"
#include "runner_fixture.h"
#include "runner_main.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>
#include <QTest>
#include <QSignalSpy>

namespace {

class RecordingWindow final : public HostWindow {
public:
    using HostWindow::HostWindow;
    QList<plat::WParam> dpiChanges;
    QList<plat::Rect> suggestions;

protected:
    plat::LResult HandleWindowMessage(plat::WindowHandle window, plat::Msg message, plat::WParam wparam,
                                      plat::LParam lparam) override
    {
        if (message == plat::Msg::DpiChanged) {
            dpiChanges << wparam;
            suggestions << *reinterpret_cast<const plat::Rect *>(lparam);
        }
        return HostWindow::HandleWindowMessage(window, message, wparam, lparam);
    }
};

} // namespace

class RunnerScreensTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        prepareApplication();
        qputenv("FAKE_APP_STAY_OPEN", "1");
        if (QGuiApplication::screens().size() != 2)
            QSKIP("the offscreen configuration with two screens was not loaded");
    }

    void movingToADenserScreenSendsTheSuggestedRectangle()
    {
        QScreen *standard = nullptr;
        QScreen *dense = nullptr;
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (QScreen *s : screens)
            (s->name() == QLatin1String("dense") ? dense : standard) = s;
        QVERIFY(standard && dense);
        // A logical DPI of 192 over a base of 96 gives that screen a ratio of 2.
        QCOMPARE(standard->devicePixelRatio(), 1.0);
        QCOMPARE(dense->devicePixelRatio(), 2.0);

        RecordingWindow window{EngineProject(runner_test::smokeDataFolder())};
        QVERIFY(window.OpenWindow(QStringLiteral("Palvo"), {10, 10}, {800, 600}));
        QCOMPARE(DesktopGetDpiForMonitor(plat::monitorFromWindow(window.windowHandle())), 96);
        QWidget *host = plat::widget(window.windowHandle());
        QTRY_VERIFY(host->isVisible());

        host->windowHandle()->setScreen(dense);
        QTRY_COMPARE(window.dpiChanges.size(), 1);
        QCOMPARE(window.dpiChanges.first(), plat::WParam(192));
        const plat::Rect suggested = window.suggestions.first();
        QCOMPARE(suggested.width(), 1600);
        QCOMPARE(suggested.height(), 1200);
        // Applied: the logical size stays, the physical size follows the new ratio.
        QCOMPARE(host->size(), QSize(800, 600));
        QCOMPARE(plat::windowRect(window.windowHandle()).width(), 1600);
        QCOMPARE(DesktopGetDpiForMonitor(plat::monitorFromWindow(window.windowHandle())), 192);
    }
};

QTEST_MAIN(RunnerScreensTest)
#include "tst_runner_screens.moc"
