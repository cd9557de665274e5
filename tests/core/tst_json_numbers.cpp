// Whole numbers in server answers: read before any cast, so a huge, negative or
// fractional value is absent, never undefined behaviour.
#include "core/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Each row is one JSON text, read only through idText and wholeNumber. A rejected number gives an
// empty id and 0.
class TestJsonNumbers : public QObject {
    Q_OBJECT

private slots:
    void wholeNumbers_data()
    {
        QTest::addColumn<QByteArray>("json"); // one JSON value
        QTest::addColumn<QString>("id");      // idText
        QTest::addColumn<qint64>("number");   // wholeNumber
        QTest::newRow("small") << QByteArray("7") << "7" << qint64(7);
        QTest::newRow("phone") << QByteArray("919800000001") << "919800000001" << Q_INT64_C(919800000001);
        QTest::newRow("negative") << QByteArray("-3") << "-3" << qint64(-3);
        QTest::newRow("2^53") << QByteArray("9007199254740992") << "9007199254740992"
                              << Q_INT64_C(9007199254740992);
        QTest::newRow("-2^53") << QByteArray("-9007199254740992") << "-9007199254740992"
                               << Q_INT64_C(-9007199254740992);
        // Found by the fuzzer: cast to an integer, these were undefined.
        QTest::newRow("beyond 2^63") << QByteArray("1e19") << "" << qint64(0);
        // Values far outside qint64 in both directions give no id and 0.
        QTest::newRow("huge") << QByteArray("2.5e70") << "" << qint64(0);
        QTest::newRow("huge negative") << QByteArray("-1e300") << "" << qint64(0);
        // 18014398509481984 is 2^54. It is exactly representable as a double but still refused, so
        // the bound is the size of the value and not whether it is exact.
        QTest::newRow("beyond 2^53") << QByteArray("18014398509481984") << "" << qint64(0);
        QTest::newRow("fraction") << QByteArray("1.5") << "" << qint64(0);
        // A quoted number passes through idText but wholeNumber gives 0, because it does not parse
        // text.
        QTest::newRow("text") << QByteArray("\"42\"") << "42" << qint64(0);
        QTest::newRow("null") << QByteArray("null") << "" << qint64(0);
        QTest::newRow("true") << QByteArray("true") << "" << qint64(0);
    }
    void wholeNumbers()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        QFETCH(qint64, number);
        // Bracket-wrapped for the same reason as in the other reader tests: a document holds only
        // an array or object.
        const QJsonValue value = QJsonDocument::fromJson("[" + json + "]").array().at(0);
        QCOMPARE(json_body::idText(value), id);
        QCOMPARE(json_body::wholeNumber(value), number);
    }
};

// Runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestJsonNumbers)
#include "tst_json_numbers.moc"
