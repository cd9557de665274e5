/*
 * Lets the emoji panel read and edit the text, selection and caret of a QLineEdit, QPlainTextEdit
 * or QTextEdit through one controller. The controller lives as a child object of its field and is
 * reused through of(). The selection counts as known only once the field has had focus or a caret
 * has been set. Until then selection reads give -1, so insertAtCursor() appends to the end.
 * pickEmoji() inserts the text, returns focus, and then sets the caret again after a zero-delay
 * timer.
 */
#include "widgets/emoji_insert.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace emoji_panel {

// The field is the controller's parent, so the controller is deleted with it. The selection is
// trusted at once only if the field already has focus.
TextFieldController::TextFieldController(QWidget *field) : QObject(field), m_field(field)
{
    m_selectionKnown = field->hasFocus();
    field->installEventFilter(this);
}

TextFieldController *TextFieldController::of(QWidget *field)
{
    if (!field)
        return nullptr;
    // If the field already has a controller among its children, that one is reused, which keeps
    // one controller per field.
    for (QObject *child : field->children()) {
        if (auto *c = qobject_cast<TextFieldController *>(child))
            return c;
    }
    return new TextFieldController(field);
}

bool TextFieldController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::FocusIn)
        m_selectionKnown = true;
    // The filter only watches focus events; returning false lets every event still reach the
    // field.
    return false;
}

QString TextFieldController::text() const
{
    if (auto *line = qobject_cast<QLineEdit *>(m_field))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(m_field))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(m_field))
        return rich->toPlainText();
    return {};
}

namespace {

QTextCursor cursorOf(QWidget *field)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        return plain->textCursor();
    if (auto *rich = qobject_cast<QTextEdit *>(field))
        return rich->textCursor();
    return {};
}

void setCursorOf(QWidget *field, const QTextCursor &cursor)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->setTextCursor(cursor);
    else if (auto *rich = qobject_cast<QTextEdit *>(field))
        rich->setTextCursor(cursor);
}

} // namespace

int TextFieldController::selectionStart() const
{
    if (!m_selectionKnown)
        return -1;
    // With nothing selected, start and end both give the caret position.
    if (auto *line = qobject_cast<QLineEdit *>(m_field))
        return line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    const QTextCursor c = cursorOf(m_field);
    // A null cursor means the widget is not a text edit, so -1 is returned just as for an unknown
    // selection.
    return c.isNull() ? -1 : c.selectionStart();
}

int TextFieldController::selectionEnd() const
{
    if (!m_selectionKnown)
        return -1;
    if (auto *line = qobject_cast<QLineEdit *>(m_field))
        return line->hasSelectedText() ? line->selectionEnd() : line->cursorPosition();
    const QTextCursor c = cursorOf(m_field);
    return c.isNull() ? -1 : c.selectionEnd();
}

void TextFieldController::replace(int start, int end, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(m_field)) {
        // setSelection() takes a start and a length; insert() then replaces the selected text.
        line->setSelection(start, end - start);
        line->insert(text);
        return;
    }
    QTextCursor c = cursorOf(m_field);
    if (c.isNull())
        return;
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.insertText(text);
    // The edited cursor must be set back on the widget, or the widget's own caret would stay where
    // it was.
    setCursorOf(m_field, c);
}

void TextFieldController::setCaret(int offset)
{
    // Setting the caret makes later inserts use this position instead of appending.
    m_selectionKnown = true;
    // For example, an offset of 12 on a 5-character text puts the caret at 5.
    const int at = std::clamp(offset, 0, int(text().size()));
    if (auto *line = qobject_cast<QLineEdit *>(m_field)) {
        line->setCursorPosition(at);
        return;
    }
    QTextCursor c = cursorOf(m_field);
    if (c.isNull())
        return;
    c.setPosition(at);
    setCursorOf(m_field, c);
}

int insertAtCursor(TextFieldController *controller, const QString &text)
{
    if (!controller)
        return -1;
    const QString current = controller->text();
    const int length = int(current.size());
    int start = controller->selectionStart();
    int end = controller->selectionEnd();
    // A field that never had a caret, or one whose whole text is selected (as after a
    // select-all before opening the panel): append, never replace the message.
    if (start < 0 || end < 0 || (length > 0 && start == 0 && end == length))
        start = end = length;
    start = std::clamp(start, 0, length);
    // end is clamped to at least start, so the range is never reversed.
    end = std::clamp(end, start, length);
    controller->replace(start, end, text);
    // The caret lands just after the inserted text: with start 3 and a text of 2 UTF-16 units, it
    // goes to 5.
    const int caret = start + int(text.size());
    controller->setCaret(caret);
    return caret;
}

void pickEmoji(TextFieldController *controller, QWidget *focus, const QString &text)
{
    if (!controller)
        return;
    const int offset = insertAtCursor(controller, text);
    // The focus widget, when one is given, takes precedence over the field itself.
    if (QWidget *target = focus ? focus : controller->field())
        target->setFocus(Qt::OtherFocusReason);
    // Taking the focus may move the caret (a line edit focused by Tab selects everything);
    // put it back once that has happened.
    QPointer<TextFieldController> guard(controller);
    // The QPointer check, together with the controller as the timer's context object, means the
    // call is skipped if the field and its controller are gone by then. The min() guards against
    // the text having become shorter in the meantime.
    QTimer::singleShot(0, controller, [guard, offset] {
        if (guard)
            guard->setCaret(std::min(offset, int(guard->text().size())));
    });
}

} // namespace emoji_panel
