/*
 * Builds the composer's small widgets: two button factories, the reply bar and the recording row.
 * The bars only display things and forward clicks as signals (cancelled, discarded, sendClicked);
 * the composer decides what they do and feeds them text through setQuote and setSeconds. Tooltips
 * are set only in retranslate, never in the constructors, so the buttons have no tooltip until the
 * owner calls it.
 */
#include "chat/composer_parts.h"

#include "chat/composer.h"
#include "core/i18n.h"
#include "widgets/styles.h"
#include "widgets/text.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace composer_parts {

namespace {

/// A red dot.
class RecordDot final : public QWidget {
public:
    using QWidget::QWidget;
    // 12 px, the same size the recording row fixes for it.
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFE53935));
        // Inset by 1 px on each side so that the antialiased edge is not clipped at the widget's
        // bounds.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

/// The reply bar's green stripe.
class Stripe final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), styles::kGreen);
    }
};

} // namespace

QToolButton *iconButton(const QString &name, const QString &icon, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    tk::setRole(b, "iconButton");
    tk::bindIcon(b, icon);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    b->setFixedSize(40, 40);
    return b;
}

QToolButton *roundButton(const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(48, 48);
    b->setIconSize(QSize(24, 24));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    // The radius is half of the 48 px size, which makes the button a circle; the focus rule keeps
    // keyboard focus visible on the green fill.
    b->setStyleSheet(QStringLiteral("QToolButton { background: #19A35B; border: none; border-radius: 24px; }"
                                    "QToolButton:pressed { background: #15884C; }"
                                    "QToolButton:focus { border: 2px solid palette(highlight); }"));
    return b;
}

// --- ReplyBar ---------------------------------------------------------------------------

ReplyBar::ReplyBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("replyBar"));
    // A card of its own: it sits over the chat's wallpaper, which may be a photo.
    tk::setRole(this, "card");
    // A plain QWidget paints a stylesheet background only with this attribute, which the card role
    // needs.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *reply = new QHBoxLayout(this);
    reply->setContentsMargins(12, 6, 6, 6);
    auto *stripe = new Stripe(this);
    stripe->setFixedWidth(4);
    reply->addWidget(stripe);
    auto *quote = new QVBoxLayout;
    quote->setSpacing(0);
    m_author = new Text({}, this);
    // Translation is off because the author and the preview arrive as shown text, already
    // translated or written by users.
    m_author->setTranslate(false);
    m_author->setObjectName(QStringLiteral("replyAuthor"));
    QFont bold = m_author->font();
    bold.setWeight(QFont::DemiBold);
    m_author->setFont(bold);
    m_author->setMaxLines(1);
    m_preview = new Text({}, this);
    m_preview->setTranslate(false);
    m_preview->setObjectName(QStringLiteral("replyPreview"));
    m_preview->setMaxLines(1);
    quote->addWidget(m_author);
    quote->addWidget(m_preview);
    // Stretch 1 gives the quote all spare width and pushes the cancel button to the right edge.
    reply->addLayout(quote, 1);
    m_cancel = iconButton(QStringLiteral("cancelReply"), QStringLiteral("close"), this);
    // Signal to signal: the click is forwarded as cancelled with no handling here.
    connect(m_cancel, &QToolButton::clicked, this, &ReplyBar::cancelled);
    reply->addWidget(m_cancel);
}

void ReplyBar::setQuote(const QString &author, const QString &preview)
{
    m_author->setData(author);
    m_preview->setData(preview);
}

void ReplyBar::retranslate()
{
    tk::setTip(m_cancel, i18n::tr(QStringLiteral("Cancel reply")));
}

// --- RecordingRow -----------------------------------------------------------------------

RecordingRow::RecordingRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recordingRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    m_discard = iconButton(QStringLiteral("discardRecording"), QStringLiteral("delete"), this);
    // Bound again with a colour, which replaces the plain icon that iconButton bound.
    tk::bindIcon(m_discard, QStringLiteral("delete"), QColor(0xFFE53935));
    connect(m_discard, &QToolButton::clicked, this, &RecordingRow::discarded);
    row->addWidget(m_discard);
    auto *dot = new RecordDot(this);
    dot->setFixedSize(12, 12);
    row->addWidget(dot);
    // Starts at 00:00; setSeconds replaces the text on each change.
    m_time = new QLabel(composer::fmtSec(0), this);
    m_time->setObjectName(QStringLiteral("recordTime"));
    row->addWidget(m_time);
    auto *label = new Text(QStringLiteral("Recording..."), this);
    label->setObjectName(QStringLiteral("recordingLabel"));
    // Stretch 1 keeps the send button at the row's right end.
    row->addWidget(label, 1);
    m_send = roundButton(QStringLiteral("sendRecording"), this);
    tk::bindIcon(m_send, QStringLiteral("send"), QColor(Qt::white));
    connect(m_send, &QToolButton::clicked, this, &RecordingRow::sendClicked);
    row->addWidget(m_send);
}

void RecordingRow::setSeconds(int seconds)
{
    m_time->setText(composer::fmtSec(seconds));
}

void RecordingRow::retranslate()
{
    tk::setTip(m_discard, i18n::tr(QStringLiteral("Discard")));
    tk::setTip(m_send, i18n::tr(QStringLiteral("Send voice message")));
}

} // namespace composer_parts
