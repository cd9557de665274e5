// The rule of the digit fields: what an edit leaves, given the text before it and the limit.

#include "widgets/digit_limit.h"

#include <QTest>
#include <QSignalSpy>

using digit_limit::Edit;

// Registers std::optional<Edit> with Qt's meta-type system so it can be a QTest data column and be
// read back with QFETCH in apply.
Q_DECLARE_METATYPE(std::optional<Edit>)

class DigitLimitTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the text before the edit, the text the widget made, the cursor in that text
    // and the digit limit; kept is the expected text and cursor, or an empty optional when the
    // edit is refused and the old text stays.
    void apply_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after"); // the text the edit made
        QTest::addColumn<int>("cursor");    // where the edit left the cursor, in after
        QTest::addColumn<int>("maxDigits");
        QTest::addColumn<std::optional<Edit>>("kept");
        const auto keep = [](const char *text, int cursor) { return std::optional(Edit{text, cursor}); };
        const std::optional<Edit> refused;
        QTest::newRow("a digit within the limit") << "9876" << "98765" << 5 << 11 << keep("98765", 5);
        QTest::newRow("full, a digit at the start") << "98765432101" << "598765432101" << 1 << 11 << refused;
        QTest::newRow("full, a digit in the middle") << "98765432101" << "987650432101" << 6 << 11 << refused;
        QTest::newRow("full, a digit at the end") << "98765432101" << "987654321015" << 12 << 11 << refused;
        QTest::newRow("full, a repeated digit") << "55512345678" << "555512345678" << 4 << 11 << refused;
        // Non-digits are stripped and the cursor moves back by each one removed before it: "+91 "
        // with cursor 4 keeps "91" and cursor 2.
        QTest::newRow("other characters go, the cursor follows") << "" << "+91 " << 4 << 4 << keep("91", 2);
        QTest::newRow("a letter typed changes nothing") << "123" << "12a3" << 3 << 6 << keep("123", 2);
        QTest::newRow("paste at the end keeps what fits") << "98765" << "98765432101999" << 14 << 11
                                                           << keep("98765432101", 11);
        // Worked: "12999999999345" has 14 digits against a limit of 8, so 6 must go; the tail
        // after cursor 11, "345", survives and the pasted run is cut to "999", so the cursor lands
        // at 5.
        QTest::newRow("paste in the middle keeps the tail") << "12345" << "12999999999345" << 11 << 8
                                                            << keep("12999345", 5);
        QTest::newRow("paste with spaces counts digits only") << "" << "98765 43210" << 11 << 11
                                                              << keep("9876543210", 10);
        QTest::newRow("paste over a selection") << "12345678" << "12" "999999" "78" << 8 << 8
                                                << keep("12999978", 6);
        // A limit below the text's length never cuts an untouched text; an edit that keeps or
        // lowers the digit count is kept, but one that adds a digit is refused.
        QTest::newRow("a lowered limit cuts nothing") << "98765432101" << "98765432101" << 11 << 10
                                                      << keep("98765432101", 11);
        QTest::newRow("a lowered limit lets a digit go") << "98765432101" << "9876543210" << 10 << 10
                                                         << keep("9876543210", 10);
        QTest::newRow("a lowered limit takes no more") << "98765432101" << "987654321012" << 12 << 10 << refused;
        QTest::newRow("a lowered limit lets a digit be replaced") << "98765432101" << "98765432109" << 11 << 10
                                                                  << keep("98765432109", 11);
        QTest::newRow("cleared") << "123456" << "" << 0 << 6 << keep("", 0);
    }
    // Presence is compared first, and text and cursor only when a kept edit is expected, since a
    // refused one has nothing to compare.
    void apply()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, cursor);
        QFETCH(int, maxDigits);
        QFETCH(std::optional<Edit>, kept);
        const auto got = digit_limit::apply(before, after, cursor, maxDigits);
        QCOMPARE(got.has_value(), kept.has_value());
        if (kept) {
            QCOMPARE(got->text, kept->text);
            QCOMPARE(got->cursor, kept->cursor);
        }
    }
};

// Runs with a QCoreApplication only, as the rule needs no widgets.
QTEST_GUILESS_MAIN(DigitLimitTest)
#include "tst_digit_limit.moc"
