// The JSON readers every parser starts with, fed odd values: huge, negative, fractional,
// not-a-number and values of the wrong type. Nothing may be cast unchecked, and each
// reader gives its documented answer.
#include "core/fav_store.h"
#include "core/json_body.h"
#include "core/prefs.h"
#include "prefs_sandbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using OptionalWhole = std::optional<qint64>;
// Registers the optional type with Qt's meta-type system so a QTest data column can carry it and
// QFETCH can read it back.
Q_DECLARE_METATYPE(OptionalWhole)

namespace {
// A value as the server sends it: parsed from JSON text, so the parser's own
// representation (integer or double) is what the readers see.
QJsonValue parsed(const QByteArray &json)
{
    // QJsonDocument holds only an array or an object, so the single value is wrapped in brackets
    // and taken back out as the array's first element.
    return QJsonDocument::fromJson("[" + json + "]").array().first();
}
} // namespace

// One table of values is run through all five json_body readers at once, so each row states every
// reader's answer for that value.
class TestJsonBody : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_prefs.isValid()); }
    // init runs before every test function, so each one starts from the sandbox's fresh state
    // rather than from what an earlier function stored.
    void init() { m_prefs.fresh(); }

    void readers_data()
    {
        // An empty OptionalWhole in the whole column means wholeOf finds no whole number. The one
        // column is isOne's answer.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<OptionalWhole>("whole");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("one");

        // The 2^53 rows expect max and spell it as 9007199254740992, so these rows only pass if
        // kMaxWhole is 2^53.
        const qint64 max = json_body::kMaxWhole;
        const OptionalWhole none;
        // Text is never read as a number. Even "1" gives no whole and isOne false, while idText
        // and asText return the text unchanged, the empty text included.
        QTest::newRow("text") << parsed(R"("919876543210")") << none << "919876543210" << "919876543210" << false;
        QTest::newRow("empty text") << parsed(R"("")") << none << "" << "" << false;
        QTest::newRow("text one") << parsed(R"("1")") << none << "1" << "1" << false;
        // A number that reads as whole is spelled as plain digits, so the double 5.0 gives "5"
        // with no ".0" and no exponent.
        QTest::newRow("phone as number") << parsed("919876543210") << OptionalWhole(919876543210) << "919876543210"
                                         << "919876543210" << false;
        QTest::newRow("whole as double") << parsed("5.0") << OptionalWhole(5) << "5" << "5" << false;
        QTest::newRow("zero") << parsed("0") << OptionalWhole(0) << "0" << "0" << false;
        // Negative zero reads as the whole number 0 and is spelled "0", not "-0".
        QTest::newRow("negative zero") << parsed("-0.0") << OptionalWhole(0) << "0" << "0" << false;
        QTest::newRow("negative") << parsed("-42") << OptionalWhole(-42) << "-42" << "-42" << false;
        QTest::newRow("one") << parsed("1") << OptionalWhole(1) << "1" << "1" << true;
        QTest::newRow("one as double") << parsed("1.0") << OptionalWhole(1) << "1" << "1" << true;
        // A fraction has no whole value and no id, but asText keeps its spelling.
        // 0.9999999999999999 is not rounded up to 1, so isOne stays false.
        QTest::newRow("fraction") << parsed("1.5") << none << "" << "1.5" << false;
        QTest::newRow("short fraction") << parsed("0.1") << none << "" << "0.1" << false;
        QTest::newRow("negative fraction") << parsed("-2.25") << none << "" << "-2.25" << false;
        QTest::newRow("just below one") << parsed("0.9999999999999999") << none << "" << "0.9999999999999999" << false;
        QTest::newRow("2^53") << parsed("9007199254740992") << OptionalWhole(max) << "9007199254740992"
                              << "9007199254740992" << false;
        QTest::newRow("-2^53") << parsed("-9007199254740992") << OptionalWhole(-max) << "-9007199254740992"
                               << "-9007199254740992" << false;
        // Doubles above 2^53 are 2 apart, so 9007199254740994 is the next value after the limit.
        // It is refused by every reader, asText included, unlike a small fraction.
        QTest::newRow("beyond 2^53") << parsed("9007199254740994") << none << "" << "" << false;
        QTest::newRow("int64 max") << parsed("9223372036854775807") << none << "" << "" << false;
        QTest::newRow("int64 min") << parsed("-9223372036854775808") << none << "" << "" << false;
        QTest::newRow("beyond int64") << parsed("18446744073709551616") << none << "" << "" << false;
        QTest::newRow("1e300") << parsed("1e300") << none << "" << "" << false;
        QTest::newRow("-1e300") << parsed("-1e300") << none << "" << "" << false;
        // A tiny fraction stays readable as text ("1e-300"), while numbers too large in size give
        // empty text.
        QTest::newRow("tiny") << parsed("1e-300") << none << "" << "1e-300" << false;
        // JSON text cannot spell infinity or NaN, so these values are built directly. Every reader
        // treats them as absent.
        QTest::newRow("infinity") << QJsonValue(std::numeric_limits<double>::infinity()) << none << "" << "" << false;
        QTest::newRow("-infinity") << QJsonValue(-std::numeric_limits<double>::infinity()) << none << "" << ""
                                   << false;
        QTest::newRow("NaN") << QJsonValue(std::numeric_limits<double>::quiet_NaN()) << none << "" << "" << false;
        // Booleans are spelled by asText only. isOne is false even for true.
        QTest::newRow("true") << parsed("true") << none << "" << "true" << false;
        QTest::newRow("false") << parsed("false") << none << "" << "false" << false;
        QTest::newRow("null") << parsed("null") << none << "" << "" << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << none << "" << "" << false;
        QTest::newRow("object") << parsed(R"({"a":1})") << none << "" << "" << false;
        QTest::newRow("array") << parsed("[1]") << none << "" << "" << false;
    }

    // wholeNumber is checked against whole.value_or(0), so it answers 0 both for a real zero and
    // for every value wholeOf rejects.
    void readers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(OptionalWhole, whole);
        QFETCH(QString, id);
        QFETCH(QString, text);
        QFETCH(bool, one);
        QCOMPARE(json_body::wholeOf(value), whole);
        QCOMPARE(json_body::wholeNumber(value), whole.value_or(0));
        QCOMPARE(json_body::idText(value), id);
        QCOMPARE(json_body::asText(value), text);
        QCOMPARE(json_body::isOne(value), one);
    }

    // Favourite keys read back from the stored list: texts stay, numbers in their text
    // form, everything else (and out-of-range numbers) is dropped, duplicates once.
    void favouritesReadOddEntries()
    {
        // The expected list keeps entries in first-seen order. The fraction 1.5 is kept as "1.5",
        // while true, the empty text, and both too-large numbers are dropped.
        prefs::freshPrefs().setString(
            Store::k("fav_chats"),
            R"(["c:911", 912, 1.5, 1e300, true, null, {"k":1}, [2], "", "c:911", 9007199254740994, "g:7"])");
        QCOMPARE(FavStore::load(), (QStringList{"c:911", "912", "1.5", "g:7"}));
    }

private:
    // The sandbox that the freshPrefs calls in these tests write into. initTestCase stops the run
    // if it is not valid.
    palvo::test::PrefsSandbox m_prefs;
};

// Runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestJsonBody)
#include "tst_json_body.moc"
