// Command-line conversion and the debug-console decision of the entry.
#include "plat/system.h"
#include "runner_main.h"
#include "utils.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

class RunnerUtilsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode keeps standard locations away from the user's real folders for the whole run.
        QStandardPaths::setTestModeEnabled(true);
        prepareApplication();
    }

    void wideToUtf8_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("absent") << QByteArray() << true << QByteArray();
        QTest::newRow("empty") << QByteArray("") << false << QByteArray();
        QTest::newRow("ascii") << QByteArray("--profile=work-2") << false << QByteArray("--profile=work-2");
        QTest::newRow("multibyte") << QByteArray("\xe0\xb4\xae\xf0\x9f\x98\x80") << false
                                   << QByteArray("\xe0\xb4\xae\xf0\x9f\x98\x80");
        QTest::newRow("invalid byte") << QByteArray("ab\xff" "cd") << false << QByteArray();
        QTest::newRow("truncated sequence") << QByteArray("ab\xe0\xb4") << false << QByteArray();
        QTest::newRow("overlong encoding") << QByteArray("\xc0\xaf") << false << QByteArray();
        // The output is expected to be cut to 32767 units, so only the first 32767 of the 40000
        // bytes survive.
        QTest::newRow("long is capped") << QByteArray(40000, 'a') << false << QByteArray(32767, 'a');
        QTest::newRow("exactly the cap") << QByteArray(32767, 'b') << false << QByteArray(32767, 'b');
        // 32766 units, then a pair whose high half is the 32767th unit: the cut leaves it alone.
        QTest::newRow("cap through a surrogate pair")
            << QByteArray(32766, 'c') + QByteArray("\xf0\x9f\x98\x80") << false << QByteArray();
        // The four-byte sequence counts as two units, so 32765 plus 2 fills the cap exactly and
        // only the trailing z is cut.
        QTest::newRow("pair before the cap") << QByteArray(32765, 'd') + QByteArray("\xf0\x9f\x98\x80z") << false
                                             << QByteArray(32765, 'd') + QByteArray("\xf0\x9f\x98\x80");
    }
    void wideToUtf8()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, isNull);
        QFETCH(QByteArray, expected);
        // The absent row passes a real null pointer. Every invalid, truncated or overlong input
        // expects an empty string, never a partial conversion.
        const std::string out = WideToUtf8(isNull ? nullptr : input.constData());
        QCOMPARE(QByteArray::fromStdString(out), expected);
    }

    void commandLineDropsTheProgramAndKeepsTheOrder()
    {
        // The program path is dropped. The invalid "b\xff" argument becomes an empty string but
        // keeps its place, so four results come from four arguments.
        const char *argv[] = {"/usr/bin/Palvo", "--profile=work-2", "b\xff", "", "c"};
        plat::saveCommandLine(5, argv);
        const std::vector<std::string> expected = {"--profile=work-2", "", "", "c"};
        QCOMPARE(CommandLineArgsUtf8(), expected);

        // A later save replaces the earlier command line: zero arguments with a null array must
        // give an empty list.
        plat::saveCommandLine(0, nullptr);
        QVERIFY(CommandLineArgsUtf8().empty());
    }

    void debugConsoleOpensOnlyUnderADebuggerWithoutConsole_data()
    {
        QTest::addColumn<bool>("attached");
        QTest::addColumn<bool>("debugger");
        QTest::addColumn<bool>("opens");
        QTest::newRow("console attached") << true << true << false;
        QTest::newRow("no console, no debugger") << false << false << false;
        QTest::newRow("no console, debugger") << false << true << true;
    }
    void debugConsoleOpensOnlyUnderADebuggerWithoutConsole()
    {
        QFETCH(bool, attached);
        QFETCH(bool, debugger);
        QFETCH(bool, opens);
        // Counts calls to the allocation probe: it must be 1 only when no parent console attaches
        // and a debugger is present, and 0 in the other two rows.
        int allocations = 0;
        plat::ConsoleProbes probes;
        probes.attachParentConsole = [attached] { return attached; };
        probes.debuggerPresent = [debugger] { return debugger; };
        // Refused, so the test's own output is never redirected.
        probes.allocConsole = [&allocations] {
            ++allocations;
            return false;
        };
        plat::setConsoleProbes(probes);
        QTemporaryDir empty;
        RunnerOptions options;
        options.dataFolder = empty.path();
        // An empty data folder makes the entry return 1 in every row, so only the console decision
        // differs between rows.
        QCOMPARE(runnerMain(options), 1);
        // Default probes go back before the count check, so later tests in the run see the real
        // console functions.
        plat::setConsoleProbes(plat::ConsoleProbes{});
        QCOMPARE(allocations, opens ? 1 : 0);
    }

    void standardStreamsCountAsAttached()
    {
        // ctest gives the test pipes for its output.
        QVERIFY(plat::attachParentConsole());
        // With the pipes already attached, asking for a new console is refused.
        QVERIFY(!plat::allocConsole());
    }
};

QTEST_MAIN(RunnerUtilsTest)
#include "tst_runner_utils.moc"
