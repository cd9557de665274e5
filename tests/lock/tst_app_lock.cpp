// The app lock's settings: stored form of the password, load and save per profile, and
// what the forgotten-password path removes from the profile and what it keeps.

#include "lock/app_lock.h"
#include "core/documents.h"
#include "core/facilities.h"
#include "core/prefs.h"
#include "prefs_sandbox.h"
#include "signin_fakes.h"

#include <palvo/facilities.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

class AppLockTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any test, so that no test writes settings through a sandbox that could not
    // be set up.
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
    }
    // Every test starts from the same state: an empty settings file, the lock's real random
    // source, no verification facility, no documents folder, and the singleton reloaded from that
    // empty file so that nothing set by an earlier test carries over.
    void init()
    {
        m_prefs.fresh();
        AppLock::instance()->setRandomByteForTesting({});
        facilities::resetForTesting();
        documents::setFolderForTesting({});
        AppLock::instance()->load();
    }

    void passwordStoredForm()
    {
        AppLock *lock = AppLock::instance();
        // The lambda hands out these bytes in order and starts again from the first after the
        // last, through the modulo; next is captured by reference, so the count goes on across
        // calls.
        const QList<quint8> bytes{0, 15, 16, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        int next = 0;
        lock->setRandomByteForTesting([&] { return bytes.at(next++ % bytes.size()); });
        // The lock is turned off first, so the check below shows that setPassword leaves the
        // on/off setting alone.
        lock->setEnabled(false);
        lock->setPassword(QStringLiteral("1234"));
        QCOMPARE(lock->salt(), QString("0f10ff123456789abc"));
        // The stored hash is a 64-character string, whatever the password's length.
        QVERIFY(lock->hash().size() == 64);
        QCOMPARE(lock->mode(), QString("password"));
        QVERIFY(!lock->enabled()); // setting a password does not turn the lock on
        QVERIFY(lock->usesPassword());
        QVERIFY(lock->checkPassword("1234"));
        QVERIFY(!lock->checkPassword("12345"));

        // Stored per profile in the fixed keys; a fresh load reads the same.
        Prefs &p = prefs::freshPrefs();
        // A second read of the stored settings must give back what the lock reports in memory, so
        // the values have really been saved and are not only held by the singleton.
        QCOMPARE(p.getString("app_lock_salt").value_or(""), lock->salt());
        QCOMPARE(p.getString("app_lock_hash").value_or(""), lock->hash());
        QCOMPARE(p.getString("app_lock_mode").value_or(""), QString("password"));
        QCOMPARE(p.getBool("app_lock"), std::optional<bool>(false));
        QCOMPARE(p.getInt("app_lock_sec"), std::optional<int>(0));
    }

    // The random source was cleared in init, so each salt comes from real random bytes and two
    // salts for the same password should differ.
    void realSaltIsRandomHex()
    {
        AppLock *lock = AppLock::instance();
        lock->setPassword("pw");
        const QString first = lock->salt();
        lock->setPassword("pw");
        QVERIFY(first != lock->salt());
        QVERIFY(first.size() >= 16 && first.size() <= 32);
        QVERIFY(QRegularExpression("^[0-9a-f]+$").match(first).hasMatch());
        QVERIFY(lock->checkPassword("pw"));
    }

    // A stored password mode with an empty hash counts as no password: usesPassword is false, and
    // even the empty string fails the check.
    void passwordModeWithoutHashIsPhoneMode()
    {
        Prefs &p = prefs::freshPrefs();
        p.setString("app_lock_mode", "password");
        p.setString("app_lock_hash", "");
        AppLock::instance()->load();
        QVERIFY(!AppLock::instance()->usesPassword());
        QVERIFY(!AppLock::instance()->checkPassword(""));
    }

    // With the "work" prefix, load reads only work_-prefixed keys, so the plain app_lock=false is
    // ignored; no mode key is stored, which gives the default "phone".
    void loadPerProfile()
    {
        Prefs &p = prefs::freshPrefs();
        p.setBool("work_app_lock", true);
        p.setInt("work_app_lock_sec", 900);
        p.setBool("app_lock", false);
        Store::profilePrefix = "work";
        AppLock::instance()->load();
        QVERIFY(AppLock::instance()->enabled());
        QCOMPARE(AppLock::instance()->delaySeconds(), 900);
        QCOMPARE(AppLock::instance()->mode(), QString("phone"));
    }

    // Each row gives whether a facility is installed, whether it reports itself available, its
    // answer, the expected result and how many prompts it should show; an unavailable or missing
    // facility fails without prompting, even with a passing answer.
    void verifier_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<int>("prompts");
        QTest::newRow("pass") << true << true << true << true << 1;
        QTest::newRow("fail") << true << true << false << false << 1;
        QTest::newRow("unavailable") << true << false << true << false << 0;
        QTest::newRow("no facility") << false << false << true << false << 0;
    }
    // The authenticate coroutine is run to completion and its result is compared with what the row
    // expects.
    void verifier()
    {
        QFETCH(bool, present);
        QFETCH(bool, available);
        QFETCH(bool, answer);
        QFETCH(bool, passed);
        QFETCH(int, prompts);
        FakeVerifier fake;
        fake.isAvailable = available;
        fake.answer = answer;
        // Installing nullptr stands for a machine with no verification facility at all.
        facilities::setForTesting(present ? &fake : nullptr);
        QCOMPARE(AppLock::instance()->available(), available);
        // Starting from the opposite of the expected value means a coroutine that never assigns
        // cannot pass by accident.
        bool result = !passed;
        bool done = false;
        auto task = [&]() -> QCoro::Task<> {
            result = co_await AppLock::instance()->authenticate("Unlock Palvo");
            done = true;
        };
        // Calling the lambda starts the coroutine; QTRY_VERIFY then runs the event loop until it
        // has finished.
        task();
        QTRY_VERIFY(done);
        QCOMPARE(result, passed);
        QCOMPARE(fake.prompts, prompts);
    }

    void privateDataRemoval_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::newRow("no profile") << QString();
        QTest::newRow("profile") << "work";
    }
    // Runs with and without a profile prefix; k turns a bare name into that profile's key, so the
    // same checks cover both layouts.
    void privateDataRemoval()
    {
        QFETCH(QString, profile);
        Store::profilePrefix = profile;
        const auto k = [](const char *name) { return Store::k(QString::fromLatin1(name)); };
        const QString wallpaper = m_prefs.filePath("wp_" + k("c_911") + "_1700000000000.png");
        const QString foreign = m_prefs.filePath("holiday.png");
        // Named like a wallpaper, but outside the documents folder: not ours either.
        QVERIFY(QDir().mkpath(m_prefs.filePath("elsewhere")));
        const QString elsewhere = m_prefs.filePath("elsewhere/wp_c_912_1700000000000.png");
        // The wallpaper's own folder becomes the documents folder; the foreign file sits there as
        // well but is not named like a wallpaper, and the elsewhere file is named like one but
        // lies in a subfolder.
        documents::setFolderForTesting(QFileInfo(wallpaper).absolutePath());
        for (const QString &path : {wallpaper, foreign, elsewhere}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("png");
        }
        Prefs &p = prefs::freshPrefs();
        p.setString(k("starred_msgs"), "[]");
        p.setString(k("call_log"), "[]");
        p.setString(k("fav_chats"), "[\"c:911\"]");
        p.setString(k("wp_c_911"), wallpaper);
        p.setString(k("wp_g_5"), foreign); // not a wallpaper file of ours: the key goes, the file stays
        p.setString(k("wp_c_912"), elsewhere);
        p.setString(k("lang"), "ar");
        p.setString(k("theme_mode"), "dark");
        p.setStringList(k("fav_emojis"), {"😀"});
        // A key of another profile; it must survive the removal for this profile.
        p.setString("other_starred_msgs", "[1]");
        // A setting without any profile prefix; it must survive as well.
        p.setString("server_url", "http://127.0.0.1:1");

        AppLock::removePrivateData();

        Prefs &after = prefs::freshPrefs();
        for (const char *gone : {"starred_msgs", "call_log", "fav_chats", "wp_c_911", "wp_g_5", "wp_c_912"})
            QVERIFY2(!after.containsKey(k(gone)), gone);
        for (const char *kept : {"lang", "theme_mode", "fav_emojis"})
            QVERIFY2(after.containsKey(k(kept)), kept);
        QVERIFY(after.containsKey("server_url"));
        QVERIFY(after.containsKey("other_starred_msgs"));
        QVERIFY(!QFile::exists(wallpaper));
        QVERIFY(QFile::exists(foreign));
        QVERIFY(QFile::exists(elsewhere));
    }

    // reset clears the on/off setting, the mode, the hash and the salt but keeps the delay, both
    // in memory and, as the load afterwards shows, in the saved settings.
    void resetKeepsDelay()
    {
        AppLock *lock = AppLock::instance();
        lock->setEnabled(true);
        lock->setDelaySeconds(60);
        lock->setPassword("pw");
        lock->reset();
        QVERIFY(!lock->enabled());
        QCOMPARE(lock->mode(), QString("phone"));
        QVERIFY(lock->hash().isEmpty() && lock->salt().isEmpty());
        QCOMPARE(lock->delaySeconds(), 60);
        lock->load();
        QCOMPARE(lock->delaySeconds(), 60);
        QVERIFY(!lock->enabled());
    }

private:
    // Private settings folder that the tests write into; fresh() empties it before each test.
    palvo::test::PrefsSandbox m_prefs;
};

// No window is shown in these tests, so the GUI-less entry point is enough.
QTEST_GUILESS_MAIN(AppLockTest)
#include "tst_app_lock.moc"
