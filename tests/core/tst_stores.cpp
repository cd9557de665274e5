// Favourites, starred messages and the phone-number rules.
#include "core/fav_store.h"
#include "core/phone_contacts.h"
#include "core/prefs.h"
#include "prefs_sandbox.h"
#include "core/star_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Each test function starts after init has called fresh() on the preferences sandbox, so stored
// favourites and stars from one test do not reach the next.
class TestStores : public QObject {
    Q_OBJECT

private:
    // The id is a QJsonValue so tests can star by a number or by text, which StarStore keeps
    // apart; every other field is fixed, and there is no senderName.
    static QJsonObject message(const QJsonValue &id, const QString &text)
    {
        return {{"id", id}, {"from", "4915550001"}, {"to", "4915550002"}, {"text", text}, {"time", 1700000000000.0},
                {"status", "read"}};
    }
    // Reads each id through toVariant, so a numeric 1 and a text "1" both come out as "1"; this is
    // meant only for comparing order, not id types.
    static QStringList ids(const QList<StarredMessage> &list)
    {
        QStringList out;
        for (const auto &m : list)
            out << m.value("id").toVariant().toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        // Stops the whole run before any test if the sandbox could not be set up.
        QVERIFY(m_prefs.isValid());
    }

    void init()
    {
        m_prefs.fresh();
    }

    void favouritesKeepInsertionOrderPerProfile()
    {
        // The repeated "g:7" is dropped and keeps its first position, and the list is written to
        // "fav_chats" as a compact JSON array.
        QVERIFY(FavStore::save({"g:7", "c:4915550001", "c:100", "g:7"}));
        QCOMPARE(FavStore::load(), (QStringList{"g:7", "c:4915550001", "c:100"}));
        QCOMPARE(prefs::freshPrefs().getString("fav_chats"), QStringLiteral(R"(["g:7","c:4915550001","c:100"])"));
        // After the profile prefix changes to "b", the same key reads as empty, so favourites are
        // kept per profile.
        Store::profilePrefix = "b";
        QVERIFY(FavStore::load().isEmpty());
    }

    void favouritesUnreadableReadAsEmpty_data()
    {
        // The rows are truncated JSON and an object in place of an array; both must load as an
        // empty list.
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << "[\"g:1\"";
        QTest::newRow("object") << R"({"a":1})";
    }

    void favouritesUnreadableReadAsEmpty()
    {
        QFETCH(QString, stored);
        QVERIFY(prefs::freshPrefs().setString("fav_chats", stored));
        QVERIFY(FavStore::load().isEmpty());
    }

    // Stars id 1, then "g2" as a group, then id 1 again with new text and the group flag set. The
    // list reads g2 then 1, so the newest distinct entry comes first. Id 1 keeps its first record,
    // with text "first" and group false, and its place.
    void starringKeepsFirstPositionAndCopiesFields()
    {
        QVERIFY(StarStore::add(message(1, "first"), false));
        QVERIFY(StarStore::add(message("g2", "second"), true));
        QVERIFY(StarStore::add(message(1, "again"), true));
        const auto list = StarStore::all();
        QCOMPARE(ids(list), (QStringList{"g2", "1"}));
        const auto first = list.at(1);
        QCOMPARE(first.value("text").toString(), QStringLiteral("first"));
        QCOMPARE(first.value("group").toBool(), false);
        QCOMPARE(list.at(0).value("group").toBool(), true);
        // Exactly the record's fields; an absent one is stored as null.
        QCOMPARE(first.keys(), (QStringList{"from", "group", "id", "senderName", "text", "time", "to"}));
        // message() sets no senderName, so the stored record holds it as JSON null rather than
        // leaving it out.
        QVERIFY(first.value("senderName").isNull());
        QVERIFY(StarStore::isStarred(1));
        QVERIFY(StarStore::isStarred("g2"));
        QVERIFY(!StarStore::isStarred("1")); // ids compare as stored: a number is not its text
    }

    // Stars 1 then 2, which stores them as 2, 1, and rewrites the stored text indented.
    void removingRewritesTheList()
    {
        QVERIFY(StarStore::add(message(1, "a"), false));
        QVERIFY(StarStore::add(message(2, "b"), false));
        // An unknown id still rewrites the list (it is stored compact and unchanged).
        QVERIFY(prefs::freshPrefs().setString("starred_msgs", QString::fromUtf8(QJsonDocument::fromJson(
            prefs::freshPrefs().getString("starred_msgs")->toUtf8()).toJson(QJsonDocument::Indented))));
        // remove returns true for an id that was never starred, and its rewrite turns the indented
        // text back to compact, which the next check finds by the absence of newlines.
        QVERIFY(StarStore::remove(99));
        QVERIFY(!prefs::freshPrefs().getString("starred_msgs")->contains('\n'));
        QCOMPARE(ids(StarStore::all()), (QStringList{"2", "1"}));
        QVERIFY(StarStore::remove(2));
        QCOMPARE(ids(StarStore::all()), (QStringList{"1"}));
    }

    void starredUnreadableReadAsEmpty_data()
    {
        // The rows are broken JSON, an object in place of the list, and a list with one non-object
        // element; the last shows that one bad element empties the whole list instead of being
        // skipped.
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << "[{";
        QTest::newRow("not a list") << R"({"id":1})";
        QTest::newRow("holds a non-object") << R"([{"id":1},2])";
    }

    void starredUnreadableReadAsEmpty()
    {
        QFETCH(QString, stored);
        QVERIFY(prefs::freshPrefs().setString("starred_msgs", stored));
        QVERIFY(StarStore::all().isEmpty());
        QVERIFY(!StarStore::isStarred(1));
    }

    void normalize_data()
    {
        // Traced rows: punctuation and stray plus signs are dropped. A leading "00" is taken once
        // as the international prefix, so "0009876543210" becomes "09876543210". A single leading
        // 0 is replaced by the default code, so "09876543210" becomes "919876543210". A number
        // already starting with the code stays as it is. Results outside 8 to 15 digits become
        // empty: "+1 (555) 010" leaves 7 digits.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("00 keeps its own code") << "0049 155 5000 1234" << "91" << "4915550001234";
        QTest::newRow("leading 0 gets the default code") << "09876543210" << "91" << "919876543210";
        QTest::newRow("00 is taken before leading zeros") << "0009876543210" << "91" << "09876543210";
        QTest::newRow("national number") << "98765 43210" << "91" << "919876543210";
        QTest::newRow("begins with the default code: kept") << "9198765432" << "91" << "9198765432";
        QTest::newRow("plus with punctuation") << "+44 (20) 7946-0958" << "91" << "442079460958";
        QTest::newRow("too short") << "+1 (555) 010" << "91" << "";
        QTest::newRow("16 digits") << "+4915550001234567" << "91" << "";
        QTest::newRow("15 digits") << "+491555000123456" << "91" << "491555000123456";
        QTest::newRow("8 digits") << "+12345678" << "91" << "12345678";
        QTest::newRow("stray plus inside") << "0049+1555+0001234" << "91" << "4915550001234";
        QTest::newRow("nothing dialable") << "abc" << "91" << "";
        QTest::newRow("zeros only") << "000" << "91" << "";
    }

    void normalize()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(PhoneContacts::normalize(typed, code), expected);
    }

    void countryCode_data()
    {
        // countryCodeOf picks the longest listed prefix, so 971 wins over a shorter 97 and 880
        // over 88. A 12-digit number with no listed code gives its first two digits, "71", while
        // 10 digits, 7 digits and empty give nothing.
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("code");
        QTest::newRow("971 before 97x") << "971501234567" << "971";
        QTest::newRow("880 before 88") << "8801712345678" << "880";
        QTest::newRow("91") << "919876543210" << "91";
        QTest::newRow("1") << "15550101234" << "1";
        QTest::newRow("12 digits, no listed code") << "712345678901" << "71";
        QTest::newRow("10 digits, no listed code") << "7123456789" << "";
        QTest::newRow("7 digits") << "7123456" << "";
        QTest::newRow("empty") << "" << "";
    }

    void countryCode()
    {
        QFETCH(QString, phone);
        QFETCH(QString, code);
        QCOMPARE(PhoneContacts::countryCodeOf(phone), code);
    }

private:
    // Holds the preferences storage for the whole run: its validity is checked once in
    // initTestCase, and fresh() is called before each test.
    palvo::test::PrefsSandbox m_prefs;
};

QTEST_GUILESS_MAIN(TestStores)
#include "tst_stores.moc"
