/*
 * Implements the status editor's plain-text field. The constructor connects two document signals:
 * contentsChange runs limit(), which trims each insertion to status_logic::kMaxTextUnits, and the
 * layout's documentSizeChanged runs centre(), which centres the text vertically through the top
 * viewport margin. paintEvent draws the hint itself while the document is empty. m_limiting stops
 * limit()'s own removal from re-entering it.
 */
#include "status/status_text_field.h"

#include "status/status_logic.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

StatusTextField::StatusTextField(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this, [this](int pos, int, int added) { limit(pos, added); });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { centre(); });
}

void StatusTextField::setAlignmentAll()
{
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    document()->setDefaultTextOption(option);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(block);
}

void StatusTextField::setHint(const QString &hint, const QColor &colour)
{
    m_hint = hint;
    m_hintColour = colour;
    viewport()->update();
}

void StatusTextField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    centre();
}

void StatusTextField::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    if (!document()->isEmpty() || m_hint.isEmpty())
        return;
    QPainter p(viewport());
    p.setPen(m_hintColour);
    p.setFont(font());
    // The hint box is one line plus the document margin above and below, so the hint sits where
    // the first typed line will appear.
    const int line = QFontMetrics(font()).lineSpacing() + int(document()->documentMargin() * 2);
    p.drawText(QRect(0, 0, viewport()->width(), line), Qt::AlignCenter, m_hint);
}

void StatusTextField::centre()
{
    const int docHeight = int(document()->size().height());
    // Half the spare height becomes the top margin. A 200 px field holding a 60 px document gets
    // 70. The margin is clamped at 0 once the text outgrows the field.
    const int free = qMax(0, (height() - docHeight) / 2);
    // m_top starts at -1, so the first call always sets the margin; after that it is set again
    // only when the value changes.
    if (free != m_top) {
        m_top = free;
        setViewportMargins(0, free, 0, 0);
    }
}

void StatusTextField::limit(int pos, int added)
{
    // removeSelectedText below emits contentsChange again; this flag ignores that nested call.
    if (m_limiting)
        return;
    const QString text = toPlainText();
    const int over = int(text.size()) - status_logic::kMaxTextUnits;
    if (over <= 0 || added <= 0)
        return;
    // Drop the end of what came in, as much as overflows.
    int end = qMin(pos + added, int(text.size()));
    // If the text is 3 units over and a paste added 10 at pos 5, end is 15 and start is 12, so
    // only the paste's last 3 units go. start never falls below pos, so older text stays.
    int start = qMax(pos, end - over);
    // Steps back one unit rather than split a surrogate pair, removing one unit more than the
    // overflow.
    if (start > 0 && start < text.size() && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
        --start;
    m_limiting = true;
    QTextCursor cut(document());
    cut.setPosition(start);
    cut.setPosition(end, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    m_limiting = false;
    QTextCursor caret = textCursor();
    caret.setPosition(start);
    setTextCursor(caret);
}
