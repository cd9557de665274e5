#include "widgets/message_field.h"

#include "core/text_direction.h"

#include <QAbstractTextDocumentLayout>
#include <algorithm>
#include <cmath>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace {
constexpr int kMinHeight = 40;

}

MessageField::MessageField(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(4);
    // The document also reports a change for a key wrapped in an edit block that changed
    // nothing (a caret move, a selection) and for a line turned to its side: an edit is
    // reported only when the words changed.
    connect(this, &QTextEdit::textChanged, this, [this] {
        // A line turned to its side inside a key's edit comes first; the key's own change
        // follows it.
        if (m_directing)
            return;
        QString now = toPlainText();
        const bool changed = now != m_words;
        m_words = std::move(now);
        if (changed && !m_setting)
            emit textEdited();
    });
    // A line without a direction of its own would be laid out left to right (the text
    // document's default) even in a right-to-left window.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int from, int, int added) { directLines(from, added); });
    // Both a new line and a new width (a wrapped line) change the height the text needs.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MessageField::fitHeight);
    fitHeight();
    directLines(0, document()->characterCount());
}

void MessageField::setText(const QString &text)
{
    m_setting = true;
    setPlainText(text);
    m_setting = false;
    moveCursor(QTextCursor::End);
}

void MessageField::directLines(int from, int length)
{
    QTextDocument *doc = document();
    // An undo or a redo brings lines back as they were, directed with the edit that made
    // them; a direction added now would cut off the steps left to redo.
    if (m_directing || doc->isRedoAvailable())
        return;
    m_directing = true;
    // With a history, the directions join the edit that made the lines, so an undo takes
    // both back. Without one (a new field, a text set), they stay out of it: an undo that
    // only turned a line around would look like a key that does nothing.
    const bool history = doc->isUndoAvailable();
    const bool undo = doc->isUndoRedoEnabled();
    if (!history)
        doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    bool editing = false;
    const QTextBlock last = doc->findBlock(from + length);
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
        const Qt::LayoutDirection wanted = text_direction::hasOwn(block.text()) ? Qt::LayoutDirectionAuto : layoutDirection();
        if (block.blockFormat().layoutDirection() != wanted) {
            if (!editing) {
                if (history)
                    cursor.joinPreviousEditBlock();
                else
                    cursor.beginEditBlock();
                editing = true;
            }
            cursor.setPosition(block.position());
            QTextBlockFormat format = block.blockFormat();
            format.setLayoutDirection(wanted);
            cursor.setBlockFormat(format);
        }
        if (block == last)
            break;
    }
    if (editing)
        cursor.endEditBlock();
    if (!history)
        doc->setUndoRedoEnabled(undo);
    m_directing = false;
}

int MessageField::fittingHeight() const
{
    const int lineHeight = fontMetrics().lineSpacing();
    const int margins = int(2 * document()->documentMargin()) + 2 * frameWidth();
    const int most = kMaxLines * lineHeight + margins;
    const int needed = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    return std::clamp(needed, std::max(kMinHeight, lineHeight + margins), std::max(kMinHeight, most));
}

void MessageField::fitHeight()
{
    const int h = fittingHeight();
    if (h == height() && minimumHeight() == h)
        return;
    setFixedHeight(h);
    ensureCursorVisible();
    emit heightChanged();
}

void MessageField::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::ShiftModifier) {
        // A paragraph break, not the soft line separator a text edit would insert.
        textCursor().insertText(QStringLiteral("\n"));
        ensureCursorVisible();
        return;
    }
    if (enter && mods == Qt::NoModifier) {
        emit submitted();
        return;
    }
    // A key that may give a line a direction or take it away (the first letter in a line
    // of digits, a new line, the last letter deleted) is an edit block of its own, so the
    // direction given to the line joins it and one undo takes back both. Other keys stay
    // out of blocks, so a word typed is undone at once.
    if (!mayRedirect(event)) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    QTextCursor edit(document());
    edit.beginEditBlock();
    QTextEdit::keyPressEvent(event);
    edit.endEditBlock();
}

bool MessageField::mayRedirect(const QKeyEvent *event) const
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return true;
    const QString line = cursor.block().text();
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        int letters = 0;
        for (const QChar c : line)
            letters += text_direction::hasOwn(QString(c)) ? 1 : 0;
        return letters <= 1;
    }
    return !text_direction::hasOwn(line);
}

void MessageField::inputMethodEvent(QInputMethodEvent *event)
{
    QTextCursor edit(document());
    edit.beginEditBlock();
    QTextEdit::inputMethodEvent(event);
    edit.endEditBlock();
}

void MessageField::insertFromMimeData(const QMimeData *source)
{
    QTextCursor edit(document());
    edit.beginEditBlock();
    QTextEdit::insertFromMimeData(source);
    edit.endEditBlock();
}

void MessageField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void MessageField::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        directLines(0, document()->characterCount());
}
