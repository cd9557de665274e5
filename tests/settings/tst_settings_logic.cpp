// The value decisions of the settings screens: the picker's selection after a tune is
// deleted, the password length as typed (UTF-16 units), and phones from server lists as
// one path segment.
#include "settings/settings_logic.h"

#include <QTest>

// Each test feeds table rows to one pure function of settings_logic and compares its return value,
// with no widgets or server involved.
class TestSettingsLogic : public QObject {
    Q_OBJECT

private slots:
    // In these rows, ids from 100 up are custom tunes, lower ones built-in sounds, and -1 is
    // Default. Deleting the selected tune falls back to -1 in a chat and to 0 globally; deleting
    // 100 while 103 is selected shifts it to 102.
    void selectionAfterDelete_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<bool>("chatMode");
        QTest::addColumn<int>("after");
        QTest::newRow("the selected tune, chat") << 101 << 101 << true << -1;
        QTest::newRow("the selected tune, global") << 101 << 101 << false << 0;
        QTest::newRow("an earlier tune") << 103 << 100 << true << 102;
        QTest::newRow("a later tune") << 100 << 102 << false << 100;
        QTest::newRow("a built-in sound stays") << 2 << 100 << false << 2;
        QTest::newRow("Default stays") << -1 << 100 << true << -1;
    }

    void selectionAfterDelete()
    {
        QFETCH(int, selected);
        QFETCH(int, deleted);
        QFETCH(bool, chatMode);
        QFETCH(int, after);
        QCOMPARE(settings_logic::selectionAfterDelete(selected, deleted, chatMode), after);
    }

    // Four UTF-16 units is the smallest length accepted: three letters fail, while four spaces
    // pass, so spaces count and are not trimmed.
    void passwordLengthAsTyped_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("three letters") << "abc" << false;
        QTest::newRow("four spaces") << "    " << true;
        // An emoji is two UTF-16 units: two of them reach the minimum.
        QTest::newRow("one emoji and a letter") << QString::fromUtf8("\xF0\x9F\x98\x80x") << false;
        QTest::newRow("two emoji") << QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80") << true;
    }

    void passwordLengthAsTyped()
    {
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        // The same text goes in both arguments so a mismatch between them can never be the error;
        // an empty error string means accepted.
        QCOMPARE(settings_logic::newPasswordError(password, password).isEmpty(), accepted);
    }

    // Every character that could end a path segment is percent-encoded: "/" becomes %2F, "?" %3F,
    // "=" %3D and "#" %23, while digits and dots stay as they are.
    void segment_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::newRow("digits") << "4915123456" << "4915123456";
        QTest::newRow("a slash cannot climb") << "../../blocks" << "..%2F..%2Fblocks";
        QTest::newRow("query and fragment stay inside") << "49?x=1#y" << "49%3Fx%3D1%23y";
    }

    void segment()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        QCOMPARE(settings_logic::segment(text), path);
    }
};

QTEST_MAIN(TestSettingsLogic)
#include "tst_settings_logic.moc"
