// The preferences store: profile keys, what forget removes, and several processes
// writing the one file.
#include "core/prefs.h"
#include "prefs_sandbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

// Tests of the Prefs file store. The last tests run this same executable as child processes in
// writer or setter mode.
class TestPrefs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
    }

    void init()
    {
        m_prefs.fresh();
    }

    // A profile adds its name and "_" in front of the key. With no profile the key is unchanged,
    // and colons in a name pass through.
    void profileKey_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("no profile") << QString() << "lang" << "lang";
        QTest::newRow("profile") << "work2" << "lang" << "work2_lang";
        QTest::newRow("profile, wallpaper key") << "a" << "wp_c:4912" << "a_wp_c:4912";
    }

    void profileKey()
    {
        QFETCH(QString, profile);
        QFETCH(QString, name);
        QFETCH(QString, key);
        // profilePrefix is static shared state. This test leaves it as the last row set it, and
        // the forget test sets it again for its own rows.
        Store::profilePrefix = profile;
        QCOMPARE(Store::k(name), key);
    }

    void forgetRemovesOnlyTheProfilesSession_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("kept");
        const QStringList all{"token", "phone", "name", "lang", "a_token", "a_phone", "a_name", "a_lang",
                              "b_token", "b_phone", "b_name", "server_url"};
        // Only the current profile's token, phone and name go. lang, server_url and the other
        // profiles stay.
        QTest::newRow("profile a") << "a" << QStringList{"a_token", "a_phone", "a_name"}
                                   << QStringList{"token", "phone", "name", "lang", "a_lang", "b_token",
                                                  "b_phone", "b_name", "server_url"};
        // With no profile, "a_token" survives, so forget matches whole keys, not a prefix.
        QTest::newRow("no profile") << QString() << QStringList{"token", "phone", "name"}
                                    << QStringList{"lang", "a_token", "a_phone", "a_name", "a_lang", "b_token",
                                                   "b_phone", "b_name", "server_url"};
    }

    void forgetRemovesOnlyTheProfilesSession()
    {
        QFETCH(QString, profile);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, kept);
        // Every key is stored first, so each one is known to be present before forget.
        for (const auto &key : removed + kept)
            QVERIFY(prefs::freshPrefs().setString(key, QStringLiteral("v")));
        Store::profilePrefix = profile;
        Store::forget();
        // A second store instance reads the file itself, so removal reached the disk.
        Prefs other(prefs::filePath());
        for (const auto &key : removed)
            QVERIFY2(!other.containsKey(key), qPrintable(key));
        for (const auto &key : kept)
            QVERIFY2(other.containsKey(key), qPrintable(key));
    }

    // Values are written through the shared store and read through a second instance, so each type
    // must survive the file round trip.
    void typedValuesRoundTripAndWrongTypesReadAsAbsent()
    {
        auto &p = prefs::freshPrefs();
        QVERIFY(p.setString(QStringLiteral("s"), QStringLiteral("text")));
        QVERIFY(p.setString(QStringLiteral("empty"), QString()));
        QVERIFY(p.setInt(QStringLiteral("i"), -42));
        QVERIFY(p.setBool(QStringLiteral("b"), false));
        QVERIFY(p.setStringList(QStringLiteral("l"), {QStringLiteral("x"), QStringLiteral("y")}));

        Prefs other(prefs::filePath());
        QCOMPARE(other.getString(QStringLiteral("s")), QStringLiteral("text"));
        // An empty stored text is present (the signed-in start relies on it).
        QCOMPARE(other.getString(QStringLiteral("empty")), QString());
        QCOMPARE(other.getInt(QStringLiteral("i")), -42);
        QCOMPARE(other.getBool(QStringLiteral("b")), false);
        QCOMPARE(other.getStringList(QStringLiteral("l")), (QStringList{"x", "y"}));

        // The getters return something that tests false when absent. A key holding the wrong type
        // reads as absent, just like a missing key.
        QVERIFY(!other.getInt(QStringLiteral("s")));
        QVERIFY(!other.getString(QStringLiteral("i")));
        QVERIFY(!other.getBool(QStringLiteral("i")));
        QVERIFY(!other.getStringList(QStringLiteral("s")));
        QVERIFY(!other.getString(QStringLiteral("missing")));
    }

    // A write by another instance must be visible to the next freshPrefs read, not hidden by a
    // cached copy.
    void otherProcessWriteSeenByNextFreshRead()
    {
        QVERIFY(prefs::freshPrefs().setString(QStringLiteral("lang"), QStringLiteral("ml")));
        Prefs other(prefs::filePath());
        QVERIFY(other.setString(QStringLiteral("lang"), QStringLiteral("ta")));
        QCOMPARE(prefs::freshPrefs().getString(QStringLiteral("lang")), QStringLiteral("ta"));
    }

    void staleInstanceDoesNotOverwriteAnotherWrite()
    {
        // Both instances have loaded the empty file; b then writes. a's later write must
        // start from the file, not from its stale copy.
        Prefs a(prefs::filePath());
        // a and b are created before either writes, so both start from the same empty contents.
        Prefs b(prefs::filePath());
        QVERIFY(b.setString(QStringLiteral("b_lang"), QStringLiteral("hi")));
        QVERIFY(a.setString(QStringLiteral("a_lang"), QStringLiteral("ar")));
        // b's copy is stale after a's write. Even removing a key that does not exist must not
        // write that stale copy back over a_lang.
        QVERIFY(b.remove(QStringLiteral("nothing")));
        Prefs check(prefs::filePath());
        QCOMPARE(check.getString(QStringLiteral("a_lang")), QStringLiteral("ar"));
        QCOMPARE(check.getString(QStringLiteral("b_lang")), QStringLiteral("hi"));
    }

    // The file is cut mid-value, so the next reload fails to parse. The store must keep "dark"
    // rather than lose it.
    void failedReloadKeepsEarlierContents()
    {
        QVERIFY(prefs::freshPrefs().setString(QStringLiteral("theme_mode"), QStringLiteral("dark")));
        QFile file(prefs::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"theme_mode\": \"li");
        file.close();
        QCOMPARE(prefs::freshPrefs().getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
        // A write repairs the file from the kept contents.
        QVERIFY(prefs::freshPrefs().setBool(QStringLiteral("app_lock"), true));
        Prefs check(prefs::filePath());
        QCOMPARE(check.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
        QCOMPARE(check.getBool(QStringLiteral("app_lock")), true);
    }

    void unchangedFileCostsAStatNotAParse()
    {
        QVERIFY(prefs::freshPrefs().setString(QStringLiteral("lang"), QStringLiteral("ml")));
        // settle dates the file an hour back before counting, so the five reads meet a file whose
        // time is well in the past.
        settle(prefs::filePath());
        Prefs &store = prefs::freshPrefs();
        // The parse count is taken after the first freshPrefs call, so only the five later reads
        // are measured.
        const int parsed = store.parseCount();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(prefs::freshPrefs().getString(QStringLiteral("lang")), QStringLiteral("ml"));
        QCOMPARE(store.parseCount(), parsed);
    }

    void anotherProcessWriteIsSeen_data()
    {
        // The rows differ in how the child writes. "replace" writes through a Prefs store;
        // "in-place" rewrites the same file keeping its size and times. In the last row the file
        // is not backdated, so the child's write lands close to the read.
        QTest::addColumn<bool>("settled"); // the file was written long before the read
        QTest::addColumn<QString>("how");
        QTest::newRow("replaced") << true << "replace";
        QTest::newRow("rewritten in place, same size and time") << true << "in-place";
        QTest::newRow("rewritten in the second it was read") << false << "in-place";
    }
    void anotherProcessWriteIsSeen()
    {
        // The other writer keeps the size, so only the file's identity and times tell.
        QFETCH(bool, settled);
        QFETCH(QString, how);
        const QString path = prefs::filePath();
        QVERIFY(prefs::freshPrefs().setString(QStringLiteral("lang"), QStringLiteral("ml")));
        if (settled)
            settle(path);
        // Two reads before the child runs, so the store has already loaded the file and would
        // serve a cached copy.
        QCOMPARE(prefs::freshPrefs().getString(QStringLiteral("lang")), QStringLiteral("ml"));
        QCOMPARE(prefs::freshPrefs().getString(QStringLiteral("lang")), QStringLiteral("ml"));
        // Re-runs this executable in --set mode. execute blocks until the child exits and returns
        // its exit code, which must be 0.
        QCOMPARE(QProcess::execute(QCoreApplication::applicationFilePath(),
                                   {QStringLiteral("--set"), path, QStringLiteral("lang"), QStringLiteral("ta"), how}),
                 0);
        QCOMPARE(prefs::freshPrefs().getString(QStringLiteral("lang")), QStringLiteral("ta"));
    }

    // Two children each write 40 keys of their own while this process keeps reloading. All 80 keys
    // must be found at the end, and no reload may fail.
    void twoProcessesLoseNoWriteAndNoReadIsTorn()
    {
        const QString path = prefs::filePath();
        constexpr int kWrites = 40;
        QProcess one;
        QProcess two;
        const auto program = QCoreApplication::applicationFilePath();
        one.start(program, {QStringLiteral("--writer"), path, QStringLiteral("a"), QString::number(kWrites)});
        two.start(program, {QStringLiteral("--writer"), path, QStringLiteral("b"), QString::number(kWrites)});
        QVERIFY(one.waitForStarted());
        QVERIFY(two.waitForStarted());

        // Meanwhile this process reads the file again and again; a torn file would fail
        // to parse.
        Prefs reader(path);
        int failedReads = 0;
        // waitForFinished(1) waits at most 1 ms, so the loop keeps reloading until both children
        // have exited.
        while (one.state() != QProcess::NotRunning || two.state() != QProcess::NotRunning) {
            if (!reader.reload())
                ++failedReads;
            one.waitForFinished(1);
            two.waitForFinished(1);
        }
        QCOMPARE(one.exitCode(), 0);
        QCOMPARE(two.exitCode(), 0);
        QCOMPARE(failedReads, 0);

        Prefs check(path);
        // Each key "a_i" and "b_i" must hold its own index i, so no write was lost.
        for (int i = 0; i < kWrites; ++i) {
            QCOMPARE(check.getInt(QStringLiteral("a_%1").arg(i)), i);
            QCOMPARE(check.getInt(QStringLiteral("b_%1").arg(i)), i);
        }
    }

private:
    /// Dates the file's last change an hour back, as if written long ago.
    static void settle(const QString &path)
    {
        QFile file(path);
        // The file is opened before setFileTime, which acts on an open file.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    palvo::test::PrefsSandbox m_prefs;
};

// The child mode of the two-process test: writes n keys "<prefix>_<i>" one by one.
static int runWriter(int argc, char **argv)
{
    // Arguments: 2 is the file path, 3 the key prefix, 4 the count. The first failed write ends
    // the child with exit code 1.
    QCoreApplication app(argc, argv);
    const auto args = app.arguments();
    Prefs prefs(args.at(2));
    const int n = args.at(4).toInt();
    for (int i = 0; i < n; ++i) {
        if (!prefs.setInt(args.at(3) + QLatin1Char('_') + QString::number(i), i)) {
            std::fprintf(stderr, "write %d failed\n", i);
            return 1;
        }
    }
    return 0;
}

// The other process of the staleness test: sets one string key, by replacing the file
// as the store does ("replace"), or by rewriting it in place and putting its times back
// ("in-place"), as a file system with a coarse clock would show a second write.
static int runSetter(int argc, char **argv)
{
    // Arguments: 2 is the path, 3 the key, 4 the value, 5 the mode ("replace" or "in-place").
    QCoreApplication app(argc, argv);
    const auto args = app.arguments();
    const QString path = args.at(2);
    if (args.at(5) == u"replace")
        return Prefs(path).setString(args.at(3), args.at(4)) ? 0 : 1;
    // The size and times are saved before the rewrite so they can be checked and put back.
    struct stat before {};
    if (::stat(QFile::encodeName(path).constData(), &before) != 0)
        return 1;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return 1;
    QJsonObject data = QJsonDocument::fromJson(file.readAll()).object();
    data.insert(args.at(3), args.at(4));
    const QByteArray text = QJsonDocument(data).toJson(QJsonDocument::Compact);
    // Replacing "ml" with "ta" keeps the length, but only if the compact JSON has the same size as
    // the file. Otherwise the child fails rather than change the size.
    if (text.size() != before.st_size) {
        std::fprintf(stderr, "the new value must keep the file's size\n");
        return 1;
    }
    // Writing from offset 0 with no truncation is enough, because the size check above guarantees
    // no old bytes remain.
    if (!file.seek(0) || file.write(text) != text.size())
        return 1;
    file.close();
    // Access and change times go back to their values from before the write, so only the file's
    // contents differ.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0 ? 0 : 1;
}

int main(int argc, char **argv)
{
    // argc 5 is the program, --writer, path, prefix and count. argc 6 is the program, --set, path,
    // key, value and mode. Any other command line runs the tests.
    if (argc == 5 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(argc, argv);
    if (argc == 6 && qstrcmp(argv[1], "--set") == 0)
        return runSetter(argc, argv);
    QCoreApplication app(argc, argv);
    TestPrefs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_prefs.moc"
