#pragma once
// MessageField: the text field of a message composer. Enter hands the text on (submitted),
// Shift+Enter breaks the line; the field grows with its text to about five lines and then
// scrolls. Plain text only: a pasted rich text arrives as its words. A line stands at the
// side of its own text's direction; a line without one (digits, a time, an empty line)
// stands at the start side of the window, as the placeholder does.

#include <QTextEdit>

class MessageField : public QTextEdit {
    Q_OBJECT
public:
    explicit MessageField(QWidget *parent = nullptr);

    static constexpr int kMaxLines = 5;

    QString text() const { return toPlainText(); }
    /// Replaces the text without counting as the user's edit; the caret goes to the end.
    void setText(const QString &text);
    void clear() { setText({}); }
    /// The height the field takes for its text now (between one and kMaxLines lines).
    int fittingHeight() const;

signals:
    /// Enter (without Shift) was pressed.
    void submitted();
    /// The user changed the text (typing, pasting, deleting, an inserted emoji), not setText.
    void textEdited();
    /// The field grew or shrank with its text.
    void heightChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitHeight();
    /// True when the key may give the caret's line a direction or take it away.
    bool mayRedirect(const QKeyEvent *event) const;
    /// Gives each line from position from to from + length the direction it is drawn in.
    void directLines(int from, int length);

    bool m_setting = false;
    bool m_directing = false;
    QString m_words; // the text as last reported

};
