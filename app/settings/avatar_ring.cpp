#include "settings/avatar_ring.h"

#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr int kRingWidth = 3;
} // namespace

AvatarRing::AvatarRing(QWidget *child, bool hasStatus, bool unseen, int gap, QWidget *parent)
    : QWidget(parent), m_child(child), m_hasStatus(hasStatus), m_unseen(unseen), m_gap(gap)
{
    auto *box = new QHBoxLayout(this);
    // The ring's room is kept with or without a ring, so the screen does not jump when
    // the posts arrive.
    box->setContentsMargins(kRingWidth + gap, kRingWidth + gap, kRingWidth + gap, kRingWidth + gap);
    box->addWidget(child);
}

void AvatarRing::setState(bool hasStatus, bool unseen)
{
    if (hasStatus == m_hasStatus && unseen == m_unseen)
        return;
    m_hasStatus = hasStatus;
    m_unseen = unseen;
    update();
}

void AvatarRing::paintEvent(QPaintEvent *)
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
    if (!m_hasStatus)
        return;
    p.setPen(QPen(m_unseen ? unseenColor() : seenColor(), kRingWidth));
    p.setBrush(Qt::NoBrush);
    const QRectF outer = QRectF(m_child->geometry()).adjusted(-m_gap - kRingWidth / 2.0, -m_gap - kRingWidth / 2.0,
                                                              m_gap + kRingWidth / 2.0, m_gap + kRingWidth / 2.0);
    p.drawEllipse(outer);
}
