// The program itself, started as a process from another working directory against the
// fake application in bin/smoke/data.
#include "runner_fixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

class RunnerSmokeTest : public QObject {
    Q_OBJECT

private slots:
    void runsTheFakeAppAndExitsWithZero()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString record = dir.filePath(QStringLiteral("record.txt"));

        QProcess program;
        program.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKE_APP_RECORD"), record);
        env.insert(QStringLiteral("FAKE_APP_ROOT_DELAY_MS"), QStringLiteral("100"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList args = {QStringLiteral("--profile=work-2"), QStringLiteral("two words"),
                                  QString::fromUtf8("\xe0\xb4\xae")};
        program.start(runner_test::smokeProgram(), args);
        QVERIFY2(program.waitForFinished(30000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        const QStringList lines = runner_test::readRecord(record);
        QCOMPARE(runner_test::valuesOf(lines, QStringLiteral("arg")), args);
        QCOMPARE(runner_test::valuesOf(lines, QStringLiteral("visible_before_root")), QStringList{QStringLiteral("0")});
        QCOMPARE(runner_test::valuesOf(lines, QStringLiteral("visible_after_frame")), QStringList{QStringLiteral("1")});
        QVERIFY(lines.contains(QStringLiteral("shutdown root_alive=1")));
        // The media plug-ins' libraries wait for the first lookup of one of their facilities.
        QCOMPARE(runner_test::valuesOf(lines, QStringLiteral("media_libraries_at_entry")),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(runner_test::valuesOf(lines, QStringLiteral("media_libraries_after_lookup")),
                 QStringList{QStringLiteral("1")});
        QVERIFY(lines.contains(QStringLiteral("facility:palvo/audio_playback=1")));
        QVERIFY(lines.contains(QStringLiteral("player_created=1")));
    }
};

QTEST_MAIN(RunnerSmokeTest)
#include "tst_runner_smoke.moc"
