// Activating the main window (a click into it, switching back to it) moved the keyboard
// focus off the field the user was in, onto the application's root: the first click into
// the lock screen's password field was lost, and typing after switching back went nowhere.
#include "engine/desktop_engine.h"
#include "host_window.h"
#include "plat/window.h"
#include "runner_fixture.h"
#include "runner_main.h"
#include "user_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QSignalSpy>

#include <memory>

class WindowFocusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        prepareApplication();
        qputenv("FAKE_APP_STAY_OPEN", "1");
    }

    void activationKeepsTheFocusedField()
    {
        HostWindow window{EngineProject(runner_test::smokeDataFolder())};
        QVERIFY(window.OpenWindow(QStringLiteral("Palvo"), {10, 10}, {800, 600}));
        QTRY_VERIFY(plat::isWindowVisible(window.windowHandle()));
        QWidget *host = plat::widget(window.windowHandle());
        QWidget *view = DesktopViewWidget(DesktopViewControllerGetView(window.viewController()));
        QVERIFY(host && view);

        // A field inside the application, clicked into, has the focus.
        auto *field = new QLineEdit(view);
        field->show();
        QTRY_VERIFY(field->isVisible());
        palvo::test::input::clickAt(field);
        QCOMPARE(host->focusWidget(), static_cast<QWidget *>(field));

        // The window is deactivated and activated again: the field keeps it.
        plat::sendMessage(window.windowHandle(), plat::Msg::Activate, 0);
        plat::sendMessage(window.windowHandle(), plat::Msg::Activate, 1);
        QCOMPARE(host->focusWidget(), static_cast<QWidget *>(field));
        palvo::test::input::type(host, QStringLiteral("1234"));
        QCOMPARE(field->text(), QStringLiteral("1234"));
        delete field;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(WindowFocusTest)
#include "window_focus_test.moc"
