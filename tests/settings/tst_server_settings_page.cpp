// The server address screen against an HTTP stub on loopback: the check and its answers,
// "Save anyway" both ways, leaving mid-check, reset, busy, and a store that cannot write.
#include "settings/server_settings_page.h"

#include "core/config.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "settings/server_ping.h"
#include "widgets/text.h"
#include "toolkit/overlays.h"
#include "toolkit/testing/overlay_driver.h"

#include "http_stub.h"
#include "settings_fixture.h"
#include "user_input.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace driver = tk::testing;
namespace input = palvo::test::input;

class TestServerSettingsPage : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    // The window is rebuilt in init and destroyed in cleanup, so pages and dialogs from one test
    // never reach the next.
    std::unique_ptr<SettingsWindow> m_window;

    ServerSettingsPage *openPage() { return m_window->open(new ServerSettingsPage); }
    static QLineEdit *field(QWidget *p) { return p->findChild<QLineEdit *>(QStringLiteral("newAddress")); }
    static QPushButton *saveButton(QWidget *p)
    {
        return p->findChild<QPushButton *>(QStringLiteral("checkAndSave"));
    }
    // Reads the preference store rather than config::serverUrl; the two differ when storing fails,
    // as storeFailureStillApplies shows.
    static std::optional<QString> storedAddress()
    {
        return prefs::freshPrefs().getString(QStringLiteral("server_url"));
    }
    /// Tabs to the named button of the open dialog (none: stays where the dialog put the
    /// keyboard) and presses Enter there.
    bool answerByKeyboard(const QString &button)
    {
        // At most 8 Tab presses, so a button that never takes focus ends the loop. An empty name
        // skips tabbing and presses Enter where the dialog put the focus. With nothing focused,
        // Tab goes to the root.
        for (int i = 0; i < 8 && !button.isEmpty(); ++i) {
            QWidget *focus = m_window->root()->focusWidget();
            if (focus && focus->objectName() == button)
                break;
            QTest::keyClick(focus ? focus : m_window->root(), Qt::Key_Tab);
        }
        QWidget *focus = m_window->root()->focusWidget();
        // Fails when nothing has focus or the Tabs never reached the named button.
        if (!focus || (!button.isEmpty() && focus->objectName() != button))
            return false;
        QTest::keyClick(focus, Qt::Key_Return);
        return true;
    }
    /// Types the address over the field's text and clicks "Check and save".
    void type(ServerSettingsPage *page, const QString &text)
    {
        QVERIFY(input::retype(field(page), text));
        QVERIFY(input::clickOn(saveButton(page)));
    }
    /// Clicks the open dialog's button (by its objectName) where it shows.
    bool answerByClick(const QString &button)
    {
        return input::clickOn(driver::findAction(button, m_window->root()));
    }
    /// Clicks outside the open dialog's panel, as a user dismisses it.
    bool dismissByClick()
    {
        tk::Overlay *overlay = driver::topOverlay(m_window->root());
        if (!overlay)
            return false;
        input::clickAt(overlay, QPoint(2, 2));
        // Counts as dismissed when no overlay remains or this one reports itself closed.
        return !driver::topOverlay(m_window->root()) || overlay->isClosed();
    }

private slots:
    void init()
    {
        resetAppState(m_prefs);
        // A 300 ms limit keeps the rows with a silent stub short.
        server_ping::setLimitMs(300);
        m_window = std::make_unique<SettingsWindow>();
    }

    void cleanup()
    {
        m_window.reset();
        // Lets events queued by the destroyed window run before the next test's init.
        QCoreApplication::processEvents();
    }

    void fieldStartsWithTheAddressInUse()
    {
        // Set in config only, yet both the field and the current-address label show it.
        config::setServerUrl(QStringLiteral("http://10.1.2.3:3000"));
        auto *page = openPage();
        QCOMPARE(field(page)->text(), QStringLiteral("http://10.1.2.3:3000"));
        QCOMPARE(page->findChild<Text *>(QStringLiteral("currentAddress"))->text(),
                 QStringLiteral("http://10.1.2.3:3000"));
    }

    // The help and the message of a failed store are shown translated: both need table rows.
    void ownTextsHaveTranslations()
    {
        auto *page = openPage();
        // The help is read from the page and the failure message from the logic. Each must have a
        // non-empty Arabic entry.
        const QStringList shown{page->findChild<Text *>(QStringLiteral("serverHelp"))->data(),
                                server_settings::storeFailedMessage()};
        for (const QString &text : shown)
            QVERIFY2(!i18n::value(QStringLiteral("ar"), text).isEmpty(), qPrintable(text));
    }

    void check_data()
    {
        QTest::addColumn<int>("status"); // 0: the stub never answers
        QTest::addColumn<QByteArray>("body");
        // "": no dialog expected; else keepSave, keepNo, dismiss, or "key:" and the button
        // to Tab to before Enter (none: Enter on the dialog as it opened)
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("message");
        // The 200 rows send this body too, showing that the key without a 401 does not make the
        // server reachable.
        const QByteArray withKey(R"({"error":"unauthorized"})");
        QTest::newRow("401 with error: saved at once")
            << 401 << withKey << "" << true << "Server found. Address saved";
        QTest::newRow("200, Save anyway") << 200 << withKey << "keepSave" << true << "Address saved";
        QTest::newRow("200, No") << 200 << withKey << "keepNo" << false << "";
        QTest::newRow("200, Tab to No, Enter") << 200 << withKey << "key:keepNo" << false << "";
        QTest::newRow("200, Enter") << 200 << withKey << "key:" << true << "Address saved";
        QTest::newRow("401 without error, No")
            << 401 << QByteArray(R"({"nope":1})") << "keepNo" << false << "";
        QTest::newRow("401 without error, dismissed") << 401 << QByteArray("{}") << "dismiss" << false << "";
        QTest::newRow("no answer in time, Save anyway")
            << 0 << QByteArray() << "keepSave" << true << "Address saved";
        QTest::newRow("no answer in time, No") << 0 << QByteArray() << "keepNo" << false << "";
    }

    void check()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, answer);
        QFETCH(bool, stored);
        QFETCH(QString, message);
        HttpStub stub;
        if (status)
            stub.answer(status, body);
        else
            stub.beSilent();
        auto *page = openPage();
        // Becomes null once the page is deleted, which tells whether the screen really went away.
        QPointer<ServerSettingsPage> alive(page);
        // A trailing slash is typed, and the stored address is expected without it, so the slash
        // must be trimmed.
        type(page, stub.url() + QStringLiteral("/"));
        // Checked right after the click, before any answer: busy, "Checking...", and a disabled
        // button reading "Please wait...".
        QVERIFY(page->busy());
        QCOMPARE(page->status().text, QStringLiteral("Checking..."));
        QCOMPARE(saveButton(page)->text(), QStringLiteral("Please wait..."));
        QVERIFY(!saveButton(page)->isEnabled());

        // An empty answer means a reachable row where no dialog may appear.
        if (!answer.isEmpty()) {
            QVERIFY(driver::waitForOverlay(3000, m_window->root()));
            QCOMPARE(driver::overlayTitle(m_window->root()), QStringLiteral("Server not found"));
            QCOMPARE(driver::overlayActions(m_window->root()),
                     (QStringList{QStringLiteral("No"), QStringLiteral("Save")}));
            // "key:" is cut off with mid(4). A bare "key:" leaves an empty name, so Enter lands on
            // the dialog's initial focus, which the "200, Enter" row expects to save.
            if (answer.startsWith(QLatin1String("key:")))
                QVERIFY(answerByKeyboard(answer.mid(4)));
            else
                QVERIFY(answer == QLatin1String("dismiss") ? dismissByClick() : answerByClick(answer));
        }
        // A stored address returns to the opener with config and store both set, shows the row's
        // message, and deletes the page.
        if (stored) {
            QTRY_COMPARE(m_window->nav()->top(), m_window->opener());
            QCOMPARE(config::serverUrl(), stub.url());
            QCOMPARE(storedAddress(), std::optional<QString>(stub.url()));
            QCOMPARE(driver::bottomMessage(m_window->root()), message);
            QTRY_VERIFY(!alive);
        } else {
            // A refusal keeps the page on top with a "Not saved" error and the default address in
            // use, stores nothing, and restores the button.
            QTRY_VERIFY(!page->busy());
            QCOMPARE(page->status(), (server_settings::Status{QStringLiteral("Not saved"), true}));
            QCOMPARE(m_window->nav()->top(), static_cast<QWidget *>(page));
            QCOMPARE(config::serverUrl(), config::defaultServerUrl());
            QVERIFY(!storedAddress());
            QVERIFY(saveButton(page)->isEnabled());
            QCOMPARE(saveButton(page)->text(), QStringLiteral("Check and save"));
        }
        // Every row sends one request and no authorization header, whatever the dialog answer.
        QCOMPARE(stub.requests().size(), 1);
        QVERIFY(!stub.requests().first().headers.contains("authorization"));
    }

    void invalidAddressSendsNothing()
    {
        HttpStub stub;
        auto *page = openPage();
        type(page, QStringLiteral("http://127.0.0.1/api"));
        QCOMPARE(page->status(),
                 (server_settings::Status{QStringLiteral("Invalid address. Example: 192.168.1.7"), true}));
        QVERIFY(!page->busy());
        // The 50 ms wait gives a stray request time to reach the stub before asserting none came.
        QTest::qWait(50);
        QVERIFY(stub.requests().isEmpty());
        QVERIFY(!storedAddress());
    }

    void secondPressWhileBusyIsIgnored()
    {
        HttpStub stub;
        // A silent stub keeps the check running, so the Enter and the click below both arrive
        // while busy.
        stub.beSilent();
        auto *page = openPage();
        type(page, stub.url());
        QTRY_COMPARE(stub.requests().size(), 1);
        // Enter in the field and another click on the button.
        input::clickOn(field(page));
        input::key(m_window->root(), Qt::Key_Return);
        input::clickOn(saveButton(page));
        QTest::qWait(50);
        // Still one request: neither Enter in the field nor another click started a second check.
        QCOMPARE(stub.requests().size(), 1);
        QVERIFY(driver::waitForOverlay(3000, m_window->root()));
        QVERIFY(answerByClick(QStringLiteral("keepNo")));
        QTRY_VERIFY(!page->busy());
    }

    // The page goes while the check runs: the late answer is dropped, nothing stored.
    void leavingDuringTheCheckStoresNothing()
    {
        HttpStub stub;
        stub.beSilent();
        auto *page = openPage();
        QPointer<ServerSettingsPage> alive(page);
        type(page, stub.url());
        QTRY_COMPARE(stub.requests().size(), 1);
        QVERIFY(input::click(m_window->root(), i18n::tr(QStringLiteral("Back"))));
        QTRY_VERIFY(!alive);
        // Waits past the check's limit, so a late result that was not dropped would have shown a
        // dialog or stored the address.
        QTest::qWait(server_ping::limitMs() + 200);
        QVERIFY(!driver::topOverlay(m_window->root()));
        QCOMPARE(config::serverUrl(), config::defaultServerUrl());
        QVERIFY(!storedAddress());
        QCOMPARE(m_window->nav()->top(), m_window->opener());
    }

    // The page goes while "Save anyway" is asked; a late "Save" stores nothing.
    void leavingDuringTheQuestionStoresNothing()
    {
        HttpStub stub;
        stub.answer(200, "{}");
        auto *page = openPage();
        QPointer<ServerSettingsPage> alive(page);
        type(page, stub.url());
        QVERIFY(driver::waitForOverlay(3000, m_window->root()));
        // The page is popped while the dialog is open. The dialog may close with it, so "Save" is
        // clicked only if its button is still visible.
        m_window->nav()->pop();
        if (driver::topOverlay(m_window->root()) && driver::findAction(QStringLiteral("keepSave"), m_window->root())->isVisible())
            answerByClick(QStringLiteral("keepSave"));
        QTRY_VERIFY(!alive);
        QTest::qWait(50);
        QCOMPARE(config::serverUrl(), config::defaultServerUrl());
        QVERIFY(!storedAddress());
    }

    void resetWhileSignedOutLeavesWithoutARequest()
    {
        HttpStub stub;
        // The address is stored first so that the reset has something to clear; the stub then
        // proves no check was sent.
        QVERIFY(config::saveServerUrl(stub.url()));
        auto *page = openPage();
        QPointer<ServerSettingsPage> alive(page);
        QVERIFY(input::clickOn(page->findChild<QPushButton *>(QStringLiteral("resetAddress"))));
        QCOMPARE(config::serverUrl(), config::defaultServerUrl());
        QVERIFY(!storedAddress());
        QTRY_COMPARE(m_window->nav()->top(), m_window->opener());
        QCOMPARE(driver::bottomMessage(m_window->root()), QStringLiteral("Reset to the default address"));
        QTRY_VERIFY(!alive);
        QTest::qWait(50);
        QVERIFY(stub.requests().isEmpty());
    }

    // The store cannot write: the new address is in use all the same (REST and socket
    // agree), the screen leaves, and the message does not claim it was saved.
    void storeFailureStillApplies()
    {
        HttpStub stub;
        stub.answer(401, R"({"error":"unauthorized"})"); // our server's answer to /ping
        // A plain file takes the name of a folder, and the prefs path is set inside it, so every
        // write of the store fails.
        QFile blocker(m_prefs.filePath(QStringLiteral("not_a_folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        prefs::setFilePathForTesting(blocker.fileName() + QStringLiteral("/prefs.json"));
        auto *page = openPage();
        type(page, stub.url());
        QTRY_COMPARE(m_window->nav()->top(), m_window->opener());
        // The address is in use even though it could not be stored.
        QCOMPARE(config::serverUrl(), stub.url());
        QCOMPARE(driver::bottomMessage(m_window->root()),
                 QStringLiteral("The address is in use now but could not be stored"));

        // Reset works too while the store cannot write, and returns to the default address.
        auto *again = openPage();
        QVERIFY(input::clickOn(again->findChild<QPushButton *>(QStringLiteral("resetAddress"))));
        QCOMPARE(config::serverUrl(), config::defaultServerUrl());
        QTRY_COMPARE(m_window->nav()->top(), m_window->opener());
    }
};

// Needs a full application object because the page and its dialogs are widgets.
QTEST_MAIN(TestServerSettingsPage)
#include "tst_server_settings_page.moc"
