// The platform layer on its own: handles, messages, the default procedure, settings.
#include "plat/system.h"
#include "plat/window.h"

#include <QSettings>
#include <QStandardPaths>
#include <QWidget>
#include <QTest>
#include <QSignalSpy>

namespace {

// Every message the test class's procedure receives, in the order received; cleared before each
// test.
QList<plat::Msg> g_messages;

// Records each message and then defers to the default procedure, so the default close-then-destroy
// handling still runs.
plat::LResult recordingProcedure(plat::WindowHandle window, plat::Msg message, plat::WParam wparam,
                                 plat::LParam lparam)
{
    g_messages << message;
    return plat::defWindowProc(window, message, wparam, lparam);
}

} // namespace

class PlatWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Registers "TestClass" with the recording procedure; a second registration under the same
        // name must fail.
        plat::WindowClass cls;
        cls.name = QStringLiteral("TestClass");
        cls.procedure = recordingProcedure;
        QVERIFY(plat::registerClass(cls));
        QVERIFY(!plat::registerClass(cls)); // once
    }
    void init() { g_messages.clear(); }

    void createSendsNcCreateAndStaysHidden()
    {
        // Only the address of param is passed as the creation parameter.
        int param = 7;
        const plat::WindowHandle h =
            plat::createWindow(QStringLiteral("TestClass"), QStringLiteral("t"), plat::kStyleOverlappedWindow, 5, 6,
                               300, 200, &param);
        QVERIFY(h);
        QCOMPARE(g_messages.value(0), plat::Msg::NcCreate);
        QVERIFY(!plat::isWindowVisible(h));
        // Created at (5, 6) with size 300x200, so the right edge is 305 and the bottom is 206.
        QCOMPARE(plat::windowRect(h), (plat::Rect{5, 6, 305, 206}));
        // Creating a window of an unregistered class gives a null handle.
        QVERIFY(!plat::createWindow(QStringLiteral("NoSuchClass"), {}, 0, 0, 0, 10, 10, nullptr));

        // Close reaches the procedure; its default destroys the window, deleting it later.
        QPointer<QWidget> w = plat::widget(h);
        w->close();
        // Taken from the first Close onwards, the list must be exactly Close then Destroy, with
        // nothing in between.
        QCOMPARE(g_messages.mid(g_messages.indexOf(plat::Msg::Close)),
                 (QList<plat::Msg>{plat::Msg::Close, plat::Msg::Destroy}));
        QVERIFY(!plat::isWindow(h));
        // The widget still exists right after the destroy; QTRY then waits for its deferred
        // deletion.
        QVERIFY(w);
        QTRY_VERIFY(!w);
        // Sending to a destroyed handle returns 0 instead of reaching any procedure.
        QCOMPARE(plat::sendMessage(h, plat::Msg::Close), plat::LResult(0)); // a dead handle is ignored
    }

    void aWidgetAtAReusedAddressGetsALiveHandle()
    {
        // Twenty rounds give a freed address many chances to be reused by the next allocation.
        for (int i = 0; i < 20; ++i) {
            auto *a = new QWidget;
            const plat::WindowHandle old = plat::handleOf(a);
            delete a;
            QVERIFY(!plat::isWindow(old));
            auto *b = new QWidget; // usually at a's address
            const plat::WindowHandle fresh = plat::handleOf(b);
            // A new widget must get a handle different from the dead one, even at the same
            // address, and that handle must map back to it.
            QVERIFY(fresh != old);
            QCOMPARE(plat::widget(fresh), b);
            delete b;
        }
    }

    void userDwordNeedsANumber()
    {
        QVERIFY(plat::writeUserDword(QStringLiteral("G"), QStringLiteral("n"), 5));
        QCOMPARE(plat::readUserDword(QStringLiteral("G"), QStringLiteral("n")), std::optional<quint32>(5));
        {
            // Stores a text value in the same group; the scope ends the QSettings object so the
            // value is written before the read.
            QSettings s(plat::userSettingsPath(), QSettings::IniFormat);
            s.setValue(QStringLiteral("G/text"), QStringLiteral("dark"));
        }
        // Text, a missing name and a missing group all read as an empty optional.
        QVERIFY(!plat::readUserDword(QStringLiteral("G"), QStringLiteral("text")));
        QVERIFY(!plat::readUserDword(QStringLiteral("G"), QStringLiteral("missing")));
        QVERIFY(!plat::readUserDword(QStringLiteral("Other"), QStringLiteral("n")));
    }

    void comCallsBalance()
    {
        // Compared relative to the starting balance, so earlier initialisations elsewhere do not
        // affect the check.
        const int before = plat::comInitBalance();
        QVERIFY(plat::comInitialize(plat::Apartment::SingleThreaded));
        QCOMPARE(plat::comInitBalance(), before + 1);
        plat::comUninitialize();
        QCOMPARE(plat::comInitBalance(), before);
    }
};

QTEST_MAIN(PlatWindowTest)
#include "tst_plat_window.moc"
