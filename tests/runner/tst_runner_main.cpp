// The program's entry run in-process against the fake application library.
#include "engine/desktop_engine.h"
#include "palvo/facilities.h"
#include "plat/system.h"
#include "plugin_registrant.h"
#include "runner_fixture.h"
#include "runner_main.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QTest>
#include <QSignalSpy>

using namespace runner_test;

class RunnerMainTest : public QObject {
    Q_OBJECT

private:
    // Holds the record files and the failure-case folders; it is valid only if creation succeeded,
    // which initTestCase checks.
    QTemporaryDir m_dir;
    QStringList m_trace;
    // Incremented per record, so each run writes its own file and never reads lines left by an
    // earlier run.
    int m_run = 0;

    // Points FAKE_APP_RECORD at a new file for the next runnerMain and returns its path; for
    // example the third call gives record-3.txt.
    QString freshRecord()
    {
        const QString path = m_dir.filePath(QStringLiteral("record-%1.txt").arg(++m_run));
        qputenv("FAKE_APP_RECORD", path.toUtf8());
        return path;
    }
    // Counts top-level widgets titled "Palvo"; a result of 0 after a run means its window was
    // destroyed.
    static int paletteWindows()
    {
        int n = 0;
        const auto widgets = QApplication::topLevelWidgets();
        for (const QWidget *w : widgets)
            n += w->windowTitle() == QLatin1String("Palvo") ? 1 : 0;
        return n;
    }
    // argv points into the QByteArrays of args, which stay alive for the whole saveCommandLine
    // call.
    static void setArguments(const QList<QByteArray> &args)
    {
        std::vector<const char *> argv;
        for (const QByteArray &a : args)
            argv.push_back(a.constData());
        plat::saveCommandLine(int(argv.size()), argv.data());
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        prepareApplication();
        DesktopEngineSetTraceHook([this](const QString &e) { m_trace << e; });
    }
    void cleanupTestCase() { DesktopEngineSetTraceHook({}); }
    void init()
    {
        m_trace.clear();
        // Every FAKE_APP variable is unset and the command line is reset to the program path
        // alone, so each test sets only what it needs.
        qunsetenv("FAKE_APP_ROOT_DELAY_MS");
        qunsetenv("FAKE_APP_RESULT");
        qunsetenv("FAKE_APP_STAY_OPEN");
        qunsetenv("FAKE_APP_QUIT");
        setArguments({"/opt/palvo/Palvo"});
    }

    void runsTheAppUntilItsWindowCloses()
    {
        const QString record = freshRecord();
        // A 150 ms delay before the root is set, so the visibility checks before the first frame
        // observe a hidden window.
        qputenv("FAKE_APP_ROOT_DELAY_MS", "150");
        // Includes a space, a UTF-8 character and an empty string; all must arrive unchanged after
        // the program path, the empty one as an empty QString.
        setArguments({"/opt/palvo/Palvo", "--profile=work-2", "second arg", "\xc3\xbcnicode", ""});

        RunnerOptions options;
        options.dataFolder = smokeDataFolder();
        QCOMPARE(runnerMain(options), 0);

        const QStringList lines = readRecord(record);
        // In order, without the program path, the profile argument unchanged.
        QCOMPARE(valuesOf(lines, QStringLiteral("arg")),
                 QStringList({QStringLiteral("--profile=work-2"), QStringLiteral("second arg"),
                              QString::fromUtf8("\xc3\xbcnicode"), QString()}));
        // Hidden until the first frame of the root, visible after it.
        QCOMPARE(valuesOf(lines, QStringLiteral("window_found")), QStringList{QStringLiteral("1")});
        // Visible at neither entry, nor before the root, nor right after setting it; only the
        // first frame reveals the window.
        QCOMPARE(valuesOf(lines, QStringLiteral("visible_at_entry")), QStringList{QStringLiteral("0")});
        QCOMPARE(valuesOf(lines, QStringLiteral("visible_before_root")), QStringList{QStringLiteral("0")});
        QCOMPARE(valuesOf(lines, QStringLiteral("visible_after_set_root")), QStringList{QStringLiteral("0")});
        QCOMPARE(valuesOf(lines, QStringLiteral("visible_after_frame")), QStringList{QStringLiteral("1")});
        // The app's singletons go while its root (and QApplication) still live.
        QVERIFY(lines.contains(QStringLiteral("shutdown root_alive=1")));
        // No window titled "Palvo" remains after runnerMain returns.
        QCOMPARE(paletteWindows(), 0);
    }

    void registersPluginsBeforeTheEntryAndDestroysThemAfterTheShutdown()
    {
        freshRecord();
        RunnerOptions options;
        options.dataFolder = smokeDataFolder();
        QCOMPARE(runnerMain(options), 0);

        QStringList expected;
        const QStringList names = pluginRegistrarNames();
        // The whole trace must be each of the nine registrars in order, then entry and
        // app_shutdown, then each destroy in reverse order, then messenger_dropped, with nothing
        // else in between.
        QCOMPARE(names.size(), 9);
        for (const QString &n : names)
            expected << QStringLiteral("registrar:") + n;
        expected << QStringLiteral("entry") << QStringLiteral("app_shutdown");
        for (auto it = names.crbegin(); it != names.crend(); ++it)
            expected << QStringLiteral("destroy:") + *it;
        expected << QStringLiteral("messenger_dropped");
        QCOMPARE(m_trace, expected);
    }

    void leavingTheLoopStillTearsDownInOrder()
    {
        const QString record = freshRecord();
        // This asks the fake app to leave the loop itself rather than close its window.
        qputenv("FAKE_APP_QUIT", "1");
        RunnerOptions options;
        options.dataFolder = smokeDataFolder();
        QCOMPARE(runnerMain(options), 0);
        // The window was never destroyed by a close: the HostWindow's destructor did it all.
        QVERIFY(readRecord(record).contains(QStringLiteral("shutdown root_alive=1")));
        // Greater than 0 because the registrar entries always come before app_shutdown.
        const qsizetype shutdown = m_trace.indexOf(QStringLiteral("app_shutdown"));
        QVERIFY(shutdown > 0);
        // Destruction runs in reverse registration order, so the first destroy entry must come
        // right after app_shutdown.
        QCOMPARE(m_trace.indexOf(QStringLiteral("destroy:UrlLaunchingPlugin")), shutdown + 1);
        QCOMPARE(m_trace.last(), QStringLiteral("messenger_dropped"));
        QCOMPARE(paletteWindows(), 0);
    }

    void appReachesFacilitiesByNameAndUnservedChannelsFailAtOnce()
    {
        const QString record = freshRecord();
        RunnerOptions options;
        options.dataFolder = smokeDataFolder();
        QCOMPARE(runnerMain(options), 0);

        const QStringList lines = readRecord(record);
        // Each named facility must be recorded as reachable, written as facility:name=1.
        for (const char *name : {palvo::facility::kAudioPlayback, palvo::facility::kFileSelection,
                                 palvo::facility::kGeolocation, palvo::facility::kLocalAuthentication,
                                 palvo::facility::kAudioRecording, palvo::facility::kUrlLaunching})
            QVERIFY2(lines.contains(QStringLiteral("facility:%1=1").arg(QLatin1String(name))), name);
        // The stubs serve nothing.
        QVERIFY(lines.contains(QStringLiteral("facility:palvo/emoji_picker=0")));
        QVERIFY(lines.contains(QStringLiteral("facility:palvo/core_services=0")));
        // The media engine is published when it is built in.
#ifdef PALVO_PLUGIN_HAVE_RTC
        QVERIFY(lines.contains(QStringLiteral("facility:palvo/webrtc=1")));
#else
        // Without the media engine compiled in, the webrtc facility must be unreachable.
        QVERIFY(lines.contains(QStringLiteral("facility:palvo/webrtc=0")));
#endif
        QVERIFY(lines.contains(QStringLiteral("player_created=1")));
        // An unserved channel call must fail at once, with the code not_implemented.
        QVERIFY(lines.contains(QStringLiteral("sim_immediate=1")));
        QVERIFY(lines.contains(QStringLiteral("sim_code=not_implemented")));
    }

    void failsWithOneAndLeavesNoWindow_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("entryResult");
        // One folder has the asset folder but no app library; the other has the library copied
        // from the smoke folder but no asset folder.
        const QString noLibrary = m_dir.filePath(QStringLiteral("nolibrary"));
        QDir().mkpath(noLibrary + QStringLiteral("/palvo_assets"));
        const QString noAssets = m_dir.filePath(QStringLiteral("noassets"));
        QDir().mkpath(noAssets);
        QFile::copy(smokeDataFolder() + QStringLiteral("/app.so"), noAssets + QStringLiteral("/app.so"));
        // An empty entryResult leaves FAKE_APP_RESULT unset, so only the last row makes the entry
        // itself fail.
        QTest::newRow("missing app library") << noLibrary << QByteArray();
        QTest::newRow("missing entry symbol") << noEntryDataFolder() << QByteArray();
        QTest::newRow("missing asset folder") << noAssets << QByteArray();
        // The entry returns 3, yet runnerMain still reports 1.
        QTest::newRow("entry reports failure") << smokeDataFolder() << QByteArray("3");
    }
    void failsWithOneAndLeavesNoWindow()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, entryResult);
        freshRecord();
        if (!entryResult.isEmpty())
            qputenv("FAKE_APP_RESULT", entryResult);
        RunnerOptions options;
        options.dataFolder = folder;
        // Every one of these failures must give exit code 1 and leave no window behind.
        QCOMPARE(runnerMain(options), 1);
        QCOMPARE(paletteWindows(), 0);
    }

    void findsItsDataFromAnotherWorkingDirectory()
    {
        const QString record = freshRecord();
        // The working directory is saved so it can be restored before any comparison can end the
        // test.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // Relative to the program's folder (tests/bin), never to the working directory.
        RunnerOptions options;
        // Relative to the application directory, so resolving it against the temporary working
        // directory would find nothing.
        options.dataFolder = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(smokeDataFolder());
        QVERIFY(QDir::isRelativePath(options.dataFolder));
        const int code = runnerMain(options);
        // Restored before QCOMPARE, so a failure does not leave later tests in the temporary
        // directory.
        QDir::setCurrent(before);
        QCOMPARE(code, 0);
        QVERIFY(readRecord(record).contains(QStringLiteral("visible_after_frame=1")));
    }
};

QTEST_MAIN(RunnerMainTest)
#include "tst_runner_main.moc"
