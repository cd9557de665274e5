// The message field as it is typed into: on which side each line is drawn in a left-to-right
// and a right-to-left window. A line with a direction of its own (Latin, Arabic) stands at
// the side of its text, as a bubble shows it; a line without one (digits, a time, an empty
// line) stands at the start side of the window, beside the placeholder.

#include "widgets/message_field.h"

#include "user_input.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace palvo::test;

namespace {

enum class Side { Left, Right };

// The side of the field's text area on which the ink of a line lies, read from the
// window's own picture: the columns that differ from the background in the rows around the
// line's middle (the line above may reach into its top with its descenders).
std::optional<Side> inkSide(MessageField *field, int lineMiddle)
{
    const int lineTop = lineMiddle - 3;
    const int lineBottom = lineMiddle + 3;
    QWidget *area = field->viewport();
    const QImage image = input::shown(area);
    if (image.isNull())
        return std::nullopt;
    const QRgb background = image.pixel(0, image.height() - 1); // inside the document margin
    int left = image.width();
    int right = -1;
    for (int y = std::max(0, lineTop); y <= std::min(image.height() - 1, lineBottom); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (right < 0)
        return std::nullopt;
    const int middle = image.width() / 2;
    if (left > middle)
        return Side::Right;
    if (right < middle)
        return Side::Left;
    return std::nullopt;
}

// A window in the direction given, holding one field that has the keyboard.
struct FieldWindow {
    QWidget top;
    MessageField *field = nullptr;

    explicit FieldWindow(Qt::LayoutDirection direction, QSize size = {360, 200})
    {
        top.setLayoutDirection(direction);
        auto *layout = new QVBoxLayout(&top);
        field = new MessageField(&top);
        field->setPlaceholderText(QStringLiteral("Message"));
        layout->addWidget(field);
        layout->addStretch();
        top.resize(size);
    }
    /// Shows the window and gives the field the focus; false when either does not happen.
    bool open()
    {
        top.show();
        if (!QTest::qWaitForWindowExposed(&top))
            return false;
        field->setFocus();
        return QTest::qWaitFor([&] { return field->hasFocus(); });
    }
};

} // namespace

class MessageFieldTest : public QObject {
    Q_OBJECT
private slots:
    void lineSide_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("window");
        QTest::addColumn<QStringList>("lines"); // typed one after the other, Shift+Enter between
        QTest::addColumn<Side>("lastLine");
        const auto rtl = Qt::RightToLeft;
        const auto ltr = Qt::LeftToRight;
        const QString arabic = QStringLiteral("مرحبا");
        QTest::newRow("digits in Arabic") << rtl << QStringList{"123"} << Side::Right;
        QTest::newRow("a time in Arabic") << rtl << QStringList{"12:30"} << Side::Right;
        QTest::newRow("Arabic in Arabic") << rtl << QStringList{arabic} << Side::Right;
        QTest::newRow("Latin in Arabic follows its text") << rtl << QStringList{"hello"} << Side::Left;
        QTest::newRow("digits under Latin in Arabic") << rtl << QStringList{"hello", "123"} << Side::Right;
        QTest::newRow("digits under Arabic in Arabic") << rtl << QStringList{arabic, "42"} << Side::Right;
        QTest::newRow("digits in English") << ltr << QStringList{"123"} << Side::Left;
        QTest::newRow("Arabic in English follows its text") << ltr << QStringList{arabic} << Side::Right;
        QTest::newRow("digits under Arabic in English") << ltr << QStringList{arabic, "42"} << Side::Left;
    }
    void lineSide()
    {
        QFETCH(Qt::LayoutDirection, window);
        QFETCH(QStringList, lines);
        QFETCH(Side, lastLine);

        FieldWindow w(window, {360, 240});
        QVERIFY(w.open());
        QWidget &top = w.top;
        MessageField *field = w.field;

        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                input::key(&top, Qt::Key_Return, Qt::ShiftModifier);
            input::type(&top, lines.at(i));
        }
        QCOMPARE(field->text(), lines.join(QLatin1Char('\n')));

        // Where the caret stands at either end of the last line, and where its ink is drawn.
        const QTextBlock block = field->document()->lastBlock();
        QTextCursor cursor(block);
        const QRect start = field->cursorRect(cursor);
        cursor.movePosition(QTextCursor::EndOfBlock);
        const QRect end = field->cursorRect(cursor);
        const int middle = field->viewport()->width() / 2;
        const bool right = lastLine == Side::Right;
        QVERIFY2(right ? start.left() > middle && end.left() > middle : start.left() < middle && end.left() < middle,
                 qPrintable(QStringLiteral("caret at %1..%2 of %3").arg(start.left()).arg(end.left()).arg(2 * middle)));
        QTRY_COMPARE(inkSide(field, start.center().y()), std::optional(lastLine));
    }

    // An emptied field puts its caret back at the window's start side, where the placeholder is.
    void emptiedFieldCaret_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("window");
        QTest::addColumn<QString>("typed");
        QTest::newRow("Arabic window, Latin typed and deleted") << Qt::RightToLeft << QStringLiteral("hi");
        QTest::newRow("English window, Arabic typed and deleted") << Qt::LeftToRight << QStringLiteral("مر");
    }
    void emptiedFieldCaret()
    {
        QFETCH(Qt::LayoutDirection, window);
        QFETCH(QString, typed);
        FieldWindow w(window);
        QVERIFY(w.open());
        QWidget &top = w.top;
        MessageField *field = w.field;
        const int middle = field->viewport()->width() / 2;
        const auto onStartSide = [&] {
            const int x = field->cursorRect().left();
            return window == Qt::RightToLeft ? x > middle : x < middle;
        };
        QVERIFY(onStartSide());
        input::type(&top, typed);
        QVERIFY(!onStartSide());
        for (qsizetype i = 0; i < typed.size(); ++i)
            input::key(&top, Qt::Key_Backspace);
        QVERIFY(field->text().isEmpty());
        QVERIFY(onStartSide());
    }

    // Undo and redo go back and forth through what was typed, each state at its side: the
    // direction given to a line goes with the edit that made it.
    void undoAndRedoKeepTheSide()
    {
        FieldWindow w(Qt::RightToLeft);
        QVERIFY(w.open());
        QWidget &top = w.top;
        MessageField *field = w.field;
        const int middle = field->viewport()->width() / 2;
        const auto caretRight = [&] { return field->cursorRect().left() > middle; };
        input::type(&top, QStringLiteral("hi"));
        input::key(&top, Qt::Key_Return, Qt::ShiftModifier);
        input::type(&top, QStringLiteral("42"));
        QVERIFY(caretRight());
        for (int i = 0; i < 8 && !field->text().isEmpty(); ++i)
            input::key(&top, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), QString());
        QVERIFY(caretRight());
        for (int i = 0; i < 8 && field->text() != QStringLiteral("hi\n42"); ++i)
            input::key(&top, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(field->text(), QStringLiteral("hi\n42"));
        QVERIFY(caretRight());
        QTextCursor first(field->document()->firstBlock());
        QVERIFY(field->cursorRect(first).left() < middle); // the Latin line at its own side
    }

    // An edit is reported (and so "typing" told to the peer) only when the text changed:
    // moving, selecting or a line turned to its side is none.
    void onlyRealEditsAreReported_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("window");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }
    void onlyRealEditsAreReported()
    {
        QFETCH(Qt::LayoutDirection, window);
        FieldWindow w(window);
        QVERIFY(w.open());
        QWidget &top = w.top;
        MessageField *field = w.field;
        QSignalSpy edited(field, &MessageField::textEdited);
        const auto still = [&] {
            input::key(&top, Qt::Key_A, Qt::ControlModifier);
            input::key(&top, Qt::Key_Left);
            input::key(&top, Qt::Key_End);
            input::key(&top, Qt::Key_Home, Qt::ShiftModifier);
        };
        still(); // an empty field
        QCOMPARE(edited.count(), 0);
        input::type(&top, QStringLiteral("12 ab"));
        QCOMPARE(edited.count(), 5);
        still();
        QCOMPARE(edited.count(), 5);
        input::key(&top, Qt::Key_End);
        input::key(&top, Qt::Key_Backspace);
        QCOMPARE(edited.count(), 6);
    }
};

QTEST_MAIN(MessageFieldTest)
#include "tst_message_field.moc"
