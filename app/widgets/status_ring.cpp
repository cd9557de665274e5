#include "widgets/status_ring.h"

#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QPainter>

StatusRing::StatusRing(QWidget *child, bool hasStatus, bool unseen, int gap, QWidget *parent)
    : QWidget(parent), m_child(child), m_hasStatus(hasStatus), m_unseen(unseen), m_gap(gap)
{
    auto *box = new QHBoxLayout(this);
    // The ring's room is kept with or without a ring, so the screen does not jump when
    // the posts arrive.
    box->setContentsMargins(kWidth + gap, kWidth + gap, kWidth + gap, kWidth + gap);
    box->addWidget(child);
}

void StatusRing::setState(bool hasStatus, bool unseen)
{
    if (hasStatus == m_hasStatus && unseen == m_unseen)
        return;
    m_hasStatus = hasStatus;
    m_unseen = unseen;
    update();
}

void StatusRing::paint(QPainter *painter, const QRectF &avatar, bool unseen, qreal gap)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(unseen ? unseenColor() : seenColor(), kWidth));
    painter->setBrush(Qt::NoBrush);
    const qreal out = gap + kWidth / 2.0;
    painter->drawEllipse(avatar.adjusted(-out, -out, out, out));
    painter->restore();
}

void StatusRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        // Where the keyboard is, when the ring is focusable (the avatar is a button then).
        const tk::Theme &t = tk::currentTheme();
        p.setPen(QPen(t.focusRing.isValid() ? t.focusRing : t.scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    if (m_hasStatus)
        paint(&p, QRectF(m_child->geometry()), m_unseen, m_gap);
}

void StatusRing::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void StatusRing::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
