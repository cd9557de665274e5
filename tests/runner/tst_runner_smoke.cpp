// The program itself, started as a process from another working directory against the
// fake application in bin/smoke/data; and the real program's signed-out first frame,
// which leaves the libraries that only later screens need out of the process.
#include "runner_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

#include <algorithm>

namespace {

/// The names of a process's threads, one entry each.
QStringList threadNames(qint64 pid)
{
    QStringList names;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

/// Whether a file of that name is mapped into the process.
bool maps(qint64 pid, const QString &fileName)
{
    QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(fileName.toUtf8());
}

/// The program against the fake application, its window left open, with env added.
struct OpenProgram {
    QTemporaryDir dir;
    QProcess process;
    QString record = dir.filePath(QStringLiteral("record.txt"));

    explicit OpenProgram(const QMap<QString, QString> &extra)
    {
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKE_APP_RECORD"), record);
        env.insert(QStringLiteral("FAKE_APP_STAY_OPEN"), QStringLiteral("1"));
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(runner_test::smokeProgram(), {});
    }
    ~OpenProgram()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    bool recorded(const QString &line) const { return runner_test::readRecord(record).contains(line); }
};

} // namespace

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

    void signedOutFirstFrameLeavesLaterLibrariesOut_data()
    {
        QTest::addColumn<QString>("part");
        // The media plug-ins and their framework: the first sound or call.
        QTest::newRow("media module") << QStringLiteral("/libpalvo_media_plugins.so");
        QTest::newRow("GStreamer") << QStringLiteral("/libgstreamer-1.0.so");
        QTest::newRow("Qt Multimedia") << QStringLiteral("/libQt6Multimedia.so");
        // The phone number metadata library and what it links: the country table's regions
        // are written into the program when it is built.
        QTest::newRow("libphonenumber") << QStringLiteral("/libphonenumber.so");
        QTest::newRow("protobuf") << QStringLiteral("/libprotobuf.so");
        QTest::newRow("abseil") << QStringLiteral("/libabsl_");
        // Image format plug-ins: the bundled pictures are read as the format they are.
        QTest::newRow("image format plug-ins") << QStringLiteral("/imageformats/");
    }

    void signedOutFirstFrameLeavesLaterLibrariesOut()
    {
        QFETCH(QString, part);
        const QStringList &loaded = realProgramFirstFrame();
        QVERIFY2(!loaded.isEmpty(), "the program printed no first frame");
        for (const QString &file : loaded)
            QVERIFY2(!file.contains(part), qPrintable(file));
    }

    // A program that plays nothing holds nothing for it: after its first frame the media
    // plug-ins stay unloaded, and the threads that helped paint it end a few seconds later.
    void anIdleProgramHoldsNoMediaAndNoPoolThreads()
    {
        OpenProgram program({{QStringLiteral("FAKE_APP_NO_LOOKUPS"), QStringLiteral("1")}});
        QVERIFY(program.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(program.recorded(QStringLiteral("visible_after_frame=1")), 20000);
        const qint64 pid = program.process.processId();
        QTRY_VERIFY2_WITH_TIMEOUT(!threadNames(pid).contains(QStringLiteral("Thread (pooled)")),
                                  qPrintable(threadNames(pid).join(QStringLiteral(", "))), 10000);
        QVERIFY(program.process.state() == QProcess::Running);
        QVERIFY(!maps(pid, QStringLiteral("libpalvo_media_plugins")));
        QVERIFY(!maps(pid, QStringLiteral("libQt6Multimedia")));
    }

    // Asked for without waiting, a media facility is answered later, on the UI thread, once
    // its module has loaded on a worker.
    void aMediaFacilityAskedWithoutWaitingArrivesLater()
    {
        OpenProgram program({{QStringLiteral("FAKE_APP_NO_LOOKUPS"), QStringLiteral("1")},
                             {QStringLiteral("FAKE_APP_REQUEST"), QStringLiteral("1")}});
        QVERIFY(program.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(program.recorded(QStringLiteral("requested_facility=1")), 20000);
        QVERIFY(program.recorded(QStringLiteral("request_answered_at_once=0")));
        QVERIFY(program.recorded(QStringLiteral("answered_on_ui_thread=1")));
        QVERIFY(maps(program.process.processId(), QStringLiteral("libpalvo_media_plugins")));
    }

private:
    /// The files of the objects in the real program's process at its first frame, signed
    /// out (a fresh profile), started once for every row.
    const QStringList &realProgramFirstFrame()
    {
        if (m_started)
            return m_loaded;
        m_started = true;
        QTemporaryDir profile;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PALVO_BENCH_FIRST_FRAME"), QStringLiteral("objects"));
        env.insert(QStringLiteral("HOME"), profile.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), profile.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), profile.filePath(QStringLiteral("cache")));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(PALVO_TEST_PROGRAM), {});
        if (!program.waitForFinished(60000)) {
            program.kill();
            program.waitForFinished(5000);
            return m_loaded;
        }
        const QList<QByteArray> lines = program.readAllStandardOutput().split('\n');
        const bool framed = std::any_of(lines.begin(), lines.end(),
                                        [](const QByteArray &l) { return l.startsWith("first frame:"); });
        for (const QByteArray &line : lines) {
            if (framed && line.startsWith("loaded: "))
                m_loaded << QString::fromLocal8Bit(line.mid(8));
        }
        return m_loaded;
    }

    bool m_started = false;
    QStringList m_loaded;
};

QTEST_MAIN(RunnerSmokeTest)
#include "tst_runner_smoke.moc"
