// The server address: normalising a typed address, and the stored replacement of the default.
#include "core/config.h"
#include "core/prefs.h"
#include "prefs_sandbox.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using OptString = std::optional<QString>;
// Registers std::optional<QString> with Qt's meta-type system so it can be a QTest data column and
// be read back by QFETCH; an empty optional in a row means the typed address must be refused.
Q_DECLARE_METATYPE(OptString)

class TestConfig : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failed QVERIFY in initTestCase stops the whole run, so no test writes preferences
        // without the sandbox in place.
        QVERIFY(m_prefs.isValid());
    }

    void init()
    {
        // Both steps are needed because the stored address and the in-memory one are separate
        // state, as saveIsGlobalAndResetRemovesIt shows; without them a value saved or set by one
        // test would carry into the next.
        m_prefs.fresh();
        config::setServerUrl(config::defaultServerUrl());
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<OptString>("expected");
        const OptString refused;
        QTest::newRow("bare IPv4 gets port 3000") << "192.168.1.7" << OptString("http://192.168.1.7:3000");
        QTest::newRow("IPv4 with port gets only the scheme")
            << "192.168.1.7:8080" << OptString("http://192.168.1.7:8080");
        QTest::newRow("values above 255 not range-checked") << "999.1.1.1" << OptString("http://999.1.1.1:3000");
        QTest::newRow("http keeps its own port") << "http://10.0.0.2:4000" << OptString("http://10.0.0.2:4000");
        QTest::newRow("http with IPv4 and no port stays") << "http://10.0.0.2" << OptString("http://10.0.0.2");
        QTest::newRow("https host") << "https://chat.example.org" << OptString("https://chat.example.org");
        QTest::newRow("bare host") << "chat.example.org" << OptString("http://chat.example.org");
        QTest::newRow("blanks and trailing slashes")
            << "  https://chat.example.org///  " << OptString("https://chat.example.org");
        QTest::newRow("IPv4 with trailing slash") << "10.1.2.3/" << OptString("http://10.1.2.3:3000");
        // The scheme match is case-sensitive. A path, a query or a fragment, even an empty one,
        // makes the whole address refused.
        QTest::newRow("capital scheme not recognised") << "HTTP://chat.example.org" << refused;
        QTest::newRow("path") << "http://chat.example.org/api" << refused;
        QTest::newRow("query") << "chat.example.org?a=1" << refused;
        QTest::newRow("empty query") << "chat.example.org?" << refused;
        QTest::newRow("fragment") << "chat.example.org#top" << refused;
        QTest::newRow("empty fragment") << "chat.example.org#" << refused;
        QTest::newRow("empty") << "" << refused;
        QTest::newRow("blanks") << "   " << refused;
        QTest::newRow("slashes only") << "///" << refused;
        QTest::newRow("port without host") << "http://:3000" << refused;
        QTest::newRow("not a URI") << "http://exa mple.org" << refused;
    }

    void normalize()
    {
        QFETCH(QString, typed);
        QFETCH(OptString, expected);
        // Comparing optionals means a refused address must come back as no value at all, not as an
        // empty string.
        QCOMPARE(config::normalizeServerUrl(typed), expected);
    }

    void defaultIsHttps()
    {
        QVERIFY(config::defaultServerUrl().startsWith(QLatin1String("https://")));
    }

    void loadKeepsDefaultForEmptyOrMissingValue()
    {
        // Fresh preferences have no "server_url" key. An empty string and a value of the wrong
        // type (an int) are both treated the same way and leave the default in place.
        config::loadServerUrl();
        QCOMPARE(config::serverUrl(), config::defaultServerUrl());
        QVERIFY(prefs::freshPrefs().setString(QStringLiteral("server_url"), QString()));
        config::loadServerUrl();
        QCOMPARE(config::serverUrl(), config::defaultServerUrl());
        QVERIFY(prefs::freshPrefs().setInt(QStringLiteral("server_url"), 7));
        config::loadServerUrl();
        QCOMPARE(config::serverUrl(), config::defaultServerUrl());
    }

    void saveIsGlobalAndResetRemovesIt()
    {
        // The address is saved while a profile prefix is set, yet it is found again after the
        // prefix is cleared, so the key is shared by every profile. Saving also sets the in-memory
        // address at once.
        Store::profilePrefix = QStringLiteral("work2");
        QVERIFY(config::saveServerUrl(QStringLiteral("http://10.0.0.2:3000")));
        Store::profilePrefix.clear();
        QCOMPARE(config::serverUrl(), QStringLiteral("http://10.0.0.2:3000"));
        // Putting the default back in memory before loading proves that the address now comes from
        // storage, not from memory left over from the save.
        config::setServerUrl(config::defaultServerUrl());
        config::loadServerUrl();
        QCOMPARE(config::serverUrl(), QStringLiteral("http://10.0.0.2:3000"));

        // Reset does two things: it restores the in-memory default and deletes the stored key,
        // rather than storing the default.
        QVERIFY(config::resetServerUrl());
        QCOMPARE(config::serverUrl(), config::defaultServerUrl());
        QVERIFY(!prefs::freshPrefs().containsKey(QStringLiteral("server_url")));
    }

    void saveErrorReachesCallerAfterAddressIsSet()
    {
        // A folder where the file should be: the write cannot replace it.
        const QString blocked = m_prefs.filePath(QStringLiteral("blocked"));
        // Making a directory at the file's path makes the save fail. The error text comes back
        // through the pointer, but the in-memory address has already changed and stays changed.
        QVERIFY(QDir().mkpath(blocked));
        prefs::setFilePathForTesting(blocked);
        QString error;
        QVERIFY(!config::saveServerUrl(QStringLiteral("http://10.0.0.9"), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(config::serverUrl(), QStringLiteral("http://10.0.0.9"));
    }

private:
    palvo::test::PrefsSandbox m_prefs;
};

// Builds main() on QCoreApplication, so no display is needed to run these tests.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
