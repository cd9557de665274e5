#include "widgets/message_field.h"

#include <QAbstractTextDocumentLayout>
#include <algorithm>
#include <cmath>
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
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!m_setting)
            emit textEdited();
    });
    // Both a new line and a new width (a wrapped line) change the height the text needs.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MessageField::fitHeight);
    fitHeight();
}

void MessageField::setText(const QString &text)
{
    m_setting = true;
    setPlainText(text);
    m_setting = false;
    moveCursor(QTextCursor::End);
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
    QTextEdit::keyPressEvent(event);
}

void MessageField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}
