#pragma once
// Putting a chosen emoji or symbol into a text field at its caret, as the chat composers
// and the text status editor do. Offsets are UTF-16 code units, as the fields count them
// (an emoji outside the Basic Multilingual Plane is two).

#include <QObject>
#include <QString>

class QWidget;

namespace emoji_panel {

/// A text field (QLineEdit, QPlainTextEdit or QTextEdit) as the insertion sees it. A fresh
/// Qt field reports its caret at 0 even though nobody put it there; this adapter tells
/// that apart: until the field first takes the focus, or code sets its caret through
/// setCaret(), it has no selection, and an emoji goes to the end.
///
/// Make the controller when the field is built (of() attaches it): focus the field had
/// before is not known to it.
class TextFieldController : public QObject {
    Q_OBJECT
public:
    /// The field's controller, attached on first use; it lives as long as the field.
    static TextFieldController *of(QWidget *field);

    QWidget *field() const { return m_field; }
    QString text() const;
    /// The selection's ends (start ≤ end; equal for a caret), or -1 for both while the
    /// field has no selection yet.
    int selectionStart() const;
    int selectionEnd() const;
    /// Replaces [start, end) by text in one edit (the field's undo keeps it).
    void replace(int start, int end, const QString &text);
    /// A collapsed caret at offset (clamped to the text); from now on the selection counts.
    void setCaret(int offset);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TextFieldController(QWidget *field);
    QWidget *m_field;
    bool m_selectionKnown = false;
};

/// Inserts text at the controller's selection and returns the caret offset after it.
/// With no selection, or with the whole of a non-empty text selected, the text goes to
/// the end and nothing is replaced; else it replaces the selection.
int insertAtCursor(TextFieldController *controller, const QString &text);

/// insertAtCursor, then the focus to focus (nullptr: the field), and on the next turn of
/// the event loop the caret back after the inserted text (at most at the text's end).
void pickEmoji(TextFieldController *controller, QWidget *focus, const QString &text);

} // namespace emoji_panel
