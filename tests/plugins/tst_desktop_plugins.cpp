// File selection, user verification and the stubs, each through its registration entry.
#include "core_services/core_services_plugin.h"
#include "emoji_picker/emoji_picker_plugin.h"
#include "fake_registrar.h"
#include "file_selection/file_selection_plugin.h"
#include "geolocation/geolocation_plugin.h"
#include "local_auth/local_auth_plugin.h"
#include "palvo/facilities.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QTest>
#include <QSignalSpy>

// Each case builds its own FakeRegistrar and registers one plug-in through its entry function,
// then reaches the plug-in only through the facility it published under its channel.
class DesktopPluginsTest : public QObject {
    Q_OBJECT

private slots:
    void nameFilters_data()
    {
        QTest::addColumn<QList<palvo::FileFilter>>("filters");
        QTest::addColumn<QStringList>("expected");
        // A bare extension and one with a leading dot both come out as "*.ext", joined by spaces
        // inside one bracket after the name.
        QTest::newRow("images") << QList<palvo::FileFilter>{{QStringLiteral("Images"), {QStringLiteral("png"), QStringLiteral(".jpg")}}}
                                << QStringList{QStringLiteral("Images (*.png *.jpg)")};
        // An empty extension list matches any file, written as "*".
        QTest::newRow("any file") << QList<palvo::FileFilter>{{QStringLiteral("Documents"), {}}}
                                  << QStringList{QStringLiteral("Documents (*)")};
        // An extension already in "*.mp3" form is kept, and a filter with an empty name is
        // labelled "Files".
        QTest::newRow("two, in order")
            << QList<palvo::FileFilter>{{QStringLiteral("Audio"), {QStringLiteral("*.mp3")}}, {QString(), {QStringLiteral("wav")}}}
            << QStringList{QStringLiteral("Audio (*.mp3)"), QStringLiteral("Files (*.wav)")};
        QTest::newRow("none") << QList<palvo::FileFilter>{} << QStringList{};
    }
    void nameFilters()
    {
        QFETCH(QList<palvo::FileFilter>, filters);
        QFETCH(QStringList, expected);
        QCOMPARE(palvo::plugins::fileDialogNameFilters(filters), expected);
    }

    void fileDialogIsNonModalAndFinishes_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("deleteParent");
        QTest::newRow("cancelled") << false << false;
        QTest::newRow("chosen") << true << false;
        // Deleting the parent while the dialog is open must still complete the task, with an empty
        // list, as a cancel does.
        QTest::newRow("parent deleted while open") << false << true;
    }
    void fileDialogIsNonModalAndFinishes()
    {
        QFETCH(bool, accept);
        QFETCH(bool, deleteParent);
        FakeRegistrar registrar;
        RegisterFileSelectionPlugin(&registrar);
        auto *files = registrar.facility<palvo::FileSelectionFacility>(palvo::facility::kFileSelection);
        QVERIFY(files);

        // Made on the heap so the deleting row can destroy it while the dialog is open; the final
        // delete is then a no-op on the nulled pointer.
        auto *parent = new QWidget;
        parent->show();
        // The test program's own binary is a file that surely exists, so the dialog can accept it
        // as a selection.
        const QString chosen = QCoreApplication::applicationFilePath();
        bool finished = false;
        QStringList result;
        // openFiles must return before the user answers; the dialog is then found as a child of
        // the parent under its object name.
        auto task = files->openFiles(parent, QStringLiteral("Pick"), {{QStringLiteral("Any"), {}}}, false);
        // open() returned at once: the dialog is up while the caller goes on.
        auto *dialog = parent->findChild<QFileDialog *>(QStringLiteral("fileSelectionDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Any (*)")});
        QCoro::connect(std::move(task), this, [&](const QStringList &paths) {
            finished = true;
            result = paths;
        });
        if (deleteParent) {
            delete parent;
            parent = nullptr;
        } else if (accept) {
            dialog->selectFile(chosen);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, which is protected
        } else {
            dialog->reject();
        }
        QTRY_VERIFY(finished);
        QCOMPARE(result, accept ? QStringList{chosen} : QStringList{});
        delete parent;
    }

    // The first dialog opens in the home folder, not in the folder the program started in;
    // the next one where the last file was chosen.
    void fileDialogOpensWhereTheFilesAre()
    {
        FakeRegistrar registrar;
        RegisterFileSelectionPlugin(&registrar);
        auto *files = registrar.facility<palvo::FileSelectionFacility>(palvo::facility::kFileSelection);
        QVERIFY(files);
        QTemporaryDir photos;
        QFile picture(photos.filePath(QStringLiteral("beach.png")));
        QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write("png") == 3);
        picture.close();
        QWidget parent;
        parent.show();
        const auto pick = [&](const QString &choose) {
            bool finished = false;
            auto task = files->openFiles(&parent, QStringLiteral("Pick"), {{QStringLiteral("Any"), {}}}, false);
            QCoro::connect(std::move(task), this, [&finished](const QStringList &) { finished = true; });
            auto *dialog = parent.findChild<QFileDialog *>(QStringLiteral("fileSelectionDialog"));
            // Read before the dialog is accepted and closes; canonical paths make symlinked
            // folders compare equal.
            const QString shown = dialog ? QDir(dialog->directory()).canonicalPath() : QString();
            if (dialog) {
                dialog->selectFile(choose);
                static_cast<QDialog *>(dialog)->accept();
            }
            // Returns the folder the dialog showed, or a marker string if the task did not finish
            // within qWaitFor's wait, so a hang shows up as a mismatch in the comparison.
            return QTest::qWaitFor([&finished] { return finished; }) ? shown : QStringLiteral("(not finished)");
        };
        // If the test ran from the home folder, the first comparison could not tell the home
        // folder from the starting folder.
        QVERIFY(QDir::current().canonicalPath() != QDir::home().canonicalPath());
        QCOMPARE(pick(picture.fileName()), QDir::home().canonicalPath());
        // The second dialog opens in the folder of the file chosen in the first, which lives in
        // the temporary directory.
        QCOMPARE(pick(picture.fileName()), QDir(photos.path()).canonicalPath());
    }

    // Typing goes on in the field that had the keyboard before the dialog, however the dialog
    // was closed.
    void closedDialogGivesTheKeyboardBack_data()
    {
        QTest::addColumn<bool>("byProgram");
        QTest::newRow("Escape") << false;
        QTest::newRow("closed by the program") << true;
    }
    void closedDialogGivesTheKeyboardBack()
    {
        QFETCH(bool, byProgram);
        FakeRegistrar registrar;
        RegisterFileSelectionPlugin(&registrar);
        auto *files = registrar.facility<palvo::FileSelectionFacility>(palvo::facility::kFileSelection);
        QVERIFY(files);
        QWidget window;
        auto *field = new QLineEdit(&window);
        window.show();
        // Waiting for activation first lets setFocus give the field real keyboard focus, which
        // hasFocus then confirms.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        bool finished = false;
        auto task = files->openFiles(&window, QStringLiteral("Pick"), {{QStringLiteral("Any"), {}}}, false);
        QCoro::connect(std::move(task), this, [&](const QStringList &) { finished = true; });
        auto *dialog = window.findChild<QFileDialog *>(QStringLiteral("fileSelectionDialog"));
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // The dialog holds the keyboard before it is closed, so the later check shows focus coming
        // back rather than never leaving.
        QTRY_VERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
        if (byProgram) {
            dialog->reject();
        } else {
            // Escape goes to whatever has focus, as a real key press would; the dialog itself
            // stands in if nothing does.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
        }
        QTRY_VERIFY(finished);
        // Focus may return a few events after the task finishes, so this is polled too.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("go on"));
        QCOMPARE(field->text(), QStringLiteral("go on"));
    }

    void userVerificationIsUnavailable()
    {
        FakeRegistrar registrar;
        RegisterLocalAuthenticationPlugin(&registrar);
        auto *verification =
            registrar.facility<palvo::UserVerificationFacility>(palvo::facility::kLocalAuthentication);
        QVERIFY(verification);
        QVERIFY(!verification->available());
        // Starts true so that a false after the callback proves the answer was delivered as a
        // refusal.
        bool passed = true;
        bool done = false;
        QCoro::connect(verification->verify(QStringLiteral("Unlock")), this, [&](bool ok) {
            passed = ok;
            done = true;
        });
        QTRY_VERIFY(done);
        QVERIFY(!passed);
    }

    void positionRequestEndsWithinItsLimit()
    {
        FakeRegistrar registrar;
        RegisterGeolocationPlugin(&registrar);
        auto *geo = registrar.facility<palvo::GeolocationFacility>(palvo::facility::kGeolocation);
        QVERIFY(geo);
        // No position source delivers here (none, or one without a fix): the answer is
        // "nothing" once the limit passes, never a wait without end.
        bool done = false;
        // Starts holding a value so that an empty optional afterwards can only come from the
        // callback.
        std::optional<palvo::GeoPosition> position{palvo::GeoPosition{}};
        QElapsedTimer clock;
        clock.start();
        QCoro::connect(geo->currentPosition(300), this, [&](const std::optional<palvo::GeoPosition> &p) {
            position = p;
            done = true;
        });
        // The wait here is well past the 300 ms limit, while the elapsed bound shows the request
        // ended near its limit rather than near this wait's end.
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QVERIFY(!position.has_value());
        QVERIFY(clock.elapsed() < 3000);
    }

    void stubsServeNothing()
    {
        FakeRegistrar registrar;
        RegisterEmojiPickerPlugin(&registrar);
        RegisterCoreServicesPlugin(&registrar);
        // Registering the emoji picker and core services stubs publishes no facility at all.
        QVERIFY(registrar.facilities.isEmpty());
    }
};

QTEST_MAIN(DesktopPluginsTest)
#include "tst_desktop_plugins.moc"
