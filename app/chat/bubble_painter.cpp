/*
 * Draws a BubbleLayout that was already built. paint() fills the bubble or the system pill, then
 * the sender, the delete mark and the reply box, then calls paintContent() for the kind's block
 * and paintTimeRow(), and finally a focus ring. Logical rects pass through visual() and are then
 * offset by the row's top-left, so one layout serves both directions. MediaView carries the state
 * that changes over time, such as picture loading, playback and the spinner phase, so the layout
 * need not be rebuilt while media plays. Colours come from the current theme on each call.
 */
#include "chat/bubble_painter.h"

#include "chat/bubble_style.h"
#include "chat/bubble_text.h"
#include "chat/media_logic.h"
#include "core/i18n.h"
#include "widgets/message_kinds.h"
#include "widgets/spinner.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using bubble_logic::BubbleLook;
using message_kinds::Content;

namespace bubble_paint {

using namespace bubble_paint::style;

// Mirrors the voice geometry itself inside box, because it is given a box rather than a layout. It
// uses the not-mine colours for both sides.
void paintVoiceRow(QPainter *p, const QRect &box, const MediaView &media, Qt::LayoutDirection direction,
                   const QFont &font)
{
    const auto &theme = tk::currentTheme();
    const Colours c = coloursFor(theme.dark, false);
    const bool rtl = direction == Qt::RightToLeft;
    const VoiceGeometry g = voiceGeometry(box.width());
    auto place = [&](const QRect &r) {
        const int x = rtl ? box.width() - r.x() - r.width() : r.x();
        return QRect(box.x() + x, box.y() + r.y(), r.width(), r.height());
    };
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect play = place(g.play);
    p->setPen(Qt::NoPen);
    p->setBrush(c.green);
    p->drawEllipse(QRectF(play));
    drawIcon(p, play.adjusted(8, 8, -8, -8), media.playing ? QStringLiteral("pause") : QStringLiteral("play"),
             Qt::white);
    const qint64 maximum = media_logic::sliderMaximum(media.duration);
    const double fraction = std::clamp(double(media.position) / double(maximum), 0.0, 1.0);
    const QRect track = place(g.track);
    QColor rail = c.grey;
    rail.setAlpha(90);
    p->setBrush(rail);
    p->drawRoundedRect(QRectF(track), 2, 2);
    // Example: a track 100 wide at fraction 0.25 fills 25px; the knob sits at left + 25, or at
    // right + 1 - 25 in right-to-left.
    const int filled = static_cast<int>(track.width() * fraction);
    const QRect done = rtl ? QRect(track.right() + 1 - filled, track.y(), filled, track.height())
                           : QRect(track.x(), track.y(), filled, track.height());
    p->setBrush(c.green);
    p->drawRoundedRect(QRectF(done), 2, 2);
    const int knobX = rtl ? track.right() + 1 - filled : track.x() + filled;
    p->drawEllipse(QPointF(knobX, track.center().y() + 0.5), 6, 6);
    const QString clock =
        media_logic::clockText(media_logic::shownTimeMs(media.playing, media.position, media.duration));
    p->setFont(fontOf(font, 12));
    p->setPen(c.grey);
    p->setLayoutDirection(Qt::LeftToRight); // "01:15" reads the same in every language
    // The clock stands at the end side of its box: right-aligned left-to-right, left-aligned
    // right-to-left.
    p->drawText(place(g.clock), Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), clock);
    p->restore();
}

// row is the list row's rect, and the layout's rects are offset by its top-left. The layout must
// have been built without heightOnly, because painting reads the text blocks that only a full
// layout creates.
void BubbleLayout::paint(QPainter *p, const QRect &row, const MediaView &media, bool focused) const
{
    const auto &theme = tk::currentTheme();
    const Colours c = coloursFor(theme.dark, m_look.mine);
    const QPoint origin = row.topLeft();
    const Qt::LayoutDirection dir = m_env.direction;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect bubble = bubbleRect().translated(origin);

    if (m_look.content == Content::System) {
        p->setPen(Qt::NoPen);
        p->setBrush(c.system);
        p->drawRoundedRect(QRectF(bubble), 8, 8);
        // The text inset (12 at the sides, 5 at top and bottom) matches the pill padding build()
        // used.
        m_body->draw(p, QRect(bubble.x() + 12, bubble.y() + 5, bubble.width() - 24, bubble.height() - 10),
                     dir, c.grey);
    } else {
        if (m_look.background) {
            p->setPen(Qt::NoPen);
            p->setBrush(c.bubble);
            p->drawRoundedRect(QRectF(bubble), kRadius, kRadius);
        }
        if (m_senderText)
            m_senderText->draw(p, visual(m_sender).translated(origin), dir, c.green);
        if (!m_delMark.isNull())
            drawIcon(p, visual(m_delMark).translated(origin), QStringLiteral("delete"), kRed);
        // The shaded box is filled through a rounded path; the 3px accent bar at its start edge is
        // clipped to the same path so the corners stay round. The texts sit 10px from the start, 6
        // from the end and 5 from the top.
        if (m_look.replyBox) {
            const QRect box = visual(m_reply).translated(origin);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(box), 6, 6);
            p->fillPath(clip, c.shade);
            p->save();
            p->setClipPath(clip);
            const QRect bar = visual(QRect(m_reply.x(), m_reply.y(), 3, m_reply.height())).translated(origin);
            p->fillRect(bar, c.green);
            p->restore();
            const QRect inner = visual(m_reply.adjusted(10, 5, -6, -5)).translated(origin);
            m_replyName->draw(p, QRect(inner.x(), inner.y(), inner.width(), m_replyName->height()), dir,
                              c.green);
            m_replyText->draw(
                p,
                QRect(inner.x(), inner.y() + m_replyName->height() + 1, inner.width(), m_replyText->height()),
                dir, c.grey);
        }
        paintContent(p, origin, media);
        paintTimeRow(p, origin);
    }
    if (focused) {
        QPen pen(theme.scheme.primary, 2);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        // The ring stands 2px outside the bubble, with its radius grown by the same 2 so it
        // follows the corners.
        p->drawRoundedRect(QRectF(bubble).adjusted(-2, -2, 2, 2), kRadius + 2, kRadius + 2);
    }
    p->restore();
}

void BubbleLayout::paintTimeRow(QPainter *p, const QPoint &origin) const
{
    const auto &theme = tk::currentTheme();
    const Colours c = coloursFor(theme.dark, m_look.mine);
    const bool ticks = m_look.ticks != message_kinds::Ticks::None;
    if (!m_look.background) {
        // No bubble behind it (a sticker): the time gets a pill of the bubble's colour, so
        // it reads over a photo wallpaper too.
        const QRect pill = visual(m_timeRow.adjusted(-6, -1, 6, 1)).translated(origin);
        p->setPen(Qt::NoPen);
        p->setBrush(c.bubble);
        p->drawRoundedRect(QRectF(pill), pill.height() / 2.0, pill.height() / 2.0);
    }
    // Logical: the time, then the ticks at the end side.
    const QRect timeBox(m_timeRow.x(), m_timeRow.y() + (m_timeRow.height() - m_time->height()) / 2,
                        m_time->width(), m_time->height());
    const bool failed = m_look.ticks == message_kinds::Ticks::Failed;
    // A lighter red on the dark theme's green keeps "Not sent" readable.
    const QColor red = theme.dark ? QColor(0xFFFF8A80) : kRed;
    m_time->draw(p, visual(timeBox).translated(origin), m_env.direction, failed ? red : c.grey);
    if (ticks) {
        // The tick takes the last kTick pixels of the row at the end side. The icon is done_all in
        // grey unless the switch below changes it: blue when read, check for one tick, schedule
        // while pending, info in red when failed.
        const QRect tick(m_timeRow.right() + 1 - kTick, m_timeRow.y() + (m_timeRow.height() - kTick) / 2,
                         kTick, kTick);
        QString icon = QStringLiteral("done_all");
        QColor colour = c.grey;
        switch (m_look.ticks) {
        case message_kinds::Ticks::Single: icon = QStringLiteral("check"); break;
        case message_kinds::Ticks::DoubleRead: colour = kBlue; break;
        case message_kinds::Ticks::Pending: icon = QStringLiteral("schedule"); break;
        case message_kinds::Ticks::Failed:
            icon = QStringLiteral("info");
            colour = red;
            break;
        default: break;
        }
        drawIcon(p, visual(tick).translated(origin), icon, colour);
    }
}

void BubbleLayout::paintContent(QPainter *p, const QPoint &origin, const MediaView &media) const
{
    const auto &theme = tk::currentTheme();
    const Colours c = coloursFor(theme.dark, m_look.mine);
    const Qt::LayoutDirection dir = m_env.direction;
    const QRect content = visual(m_content).translated(origin);
    // Maps a rect given relative to the content's top-left into painted row coordinates.
    auto inContent = [&](const QRect &r) {
        return visual(r.translated(m_content.topLeft())).translated(origin);
    };

    // With cover (photos and image documents) the box gets a placeholder fill and a broken_image
    // mark when not loading or ready. Without cover (stickers) only a spinner shows while loading,
    // and a failure is written as text by the caller.
    auto pictureBox = [&](const QRect &box, bool cover) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), 10, 10);
        p->save();
        p->setClipPath(clip);
        if (media.picture == MediaView::Picture::Ready) {
            if (cover)
                p->fillRect(box, c.placeholder);
            drawPicture(p, box, media.image, cover);
        } else {
            if (cover)
                p->fillRect(box, c.placeholder);
            const QRect mark(box.center().x() - 18, box.center().y() - 18, 36, 36);
            if (media.picture == MediaView::Picture::Loading)
                paintSpinner(p, QRectF(mark.adjusted(6, 6, -6, -6)), c.grey, media.spin);
            else if (cover)
                drawIcon(p, mark, QStringLiteral("broken_image"), c.grey);
        }
        p->restore();
    };

    switch (m_look.content) {
    case Content::System: break;
    case Content::Deleted: m_body->draw(p, content, dir, c.grey); break;
    case Content::Text: m_body->draw(p, content, dir, c.text); break;
    case Content::Sticker:
        pictureBox(content, false);
        if (media.picture == MediaView::Picture::Failed) {
            TextBlock failed(i18n::tr(QStringLiteral("Could not load the sticker")), fontOf(m_env.font, 13),
                             0, false);
            failed.layout(content.width());
            failed.draw(p,
                        QRect(content.x(), content.y() + (content.height() - failed.height()) / 2,
                              content.width(), failed.height()),
                        dir, c.grey);
        }
        break;
    case Content::Photo: pictureBox(content, true); break;
    case Content::Document: {
        if (m_docImage) {
            pictureBox(content, true);
            const QFont chipFont = fontOf(m_env.font, 11, QFont::DemiBold);
            const QFontMetricsF fm(chipFont);
            // The chip sits 6px in from the bottom-start corner. It is the label width plus 12,
            // but never wider than the content less 12, and the label is elided to fit.
            const int w = std::min(content.width() - 12,
                                   static_cast<int>(std::ceil(fm.horizontalAdvance(m_label))) + 12);
            const int h = static_cast<int>(std::ceil(fm.height())) + 4;
            const QRect chip = inContent(QRect(6, m_content.height() - 6 - h, w, h));
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0, 0, 0, 150));
            p->drawRoundedRect(QRectF(chip), 8, 8);
            p->setFont(chipFont);
            p->setPen(Qt::white);
            // The chip text takes its direction from the label itself rather than from the layout.
            p->setLayoutDirection(m_label.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
            p->drawText(chip, Qt::AlignCenter, fm.elidedText(m_label, Qt::ElideRight, chip.width() - 8));
            break;
        }
        p->setPen(Qt::NoPen);
        p->setBrush(c.shade);
        p->drawRoundedRect(QRectF(content), 10, 10);
        const QRect badge = inContent(m_badge);
        p->setBrush(kGreen);
        p->drawRoundedRect(QRectF(badge), 8, 8);
        p->setFont(fontOf(m_env.font, 11, QFont::Bold));
        p->setPen(Qt::white);
        p->drawText(badge, Qt::AlignCenter, m_badgeText);
        const QRect text = inContent(m_docText);
        m_docName->draw(p, QRect(text.x(), text.y(), text.width(), m_docName->height()), dir, c.text);
        if (m_docSize)
            m_docSize->draw(
                p, QRect(text.x(), text.y() + m_docName->height() + 2, text.width(), m_docSize->height()),
                dir, c.grey);
        drawIcon(p, inContent(m_docIcon), QStringLiteral("download"), c.grey);
        break;
    }
    case Content::Audio: paintVoiceRow(p, content, media, dir, m_env.font); break;
    case Content::Video: {
        p->setPen(Qt::NoPen);
        p->setBrush(c.video);
        p->drawRoundedRect(QRectF(content), 10, 10);
        const QRect circle(content.center().x() - 24, content.center().y() - 34, 48, 48);
        p->setBrush(QColor(255, 255, 255, 40));
        p->drawEllipse(QRectF(circle));
        drawIcon(p, circle.adjusted(10, 10, -10, -10), QStringLiteral("play"), Qt::white);
        p->setFont(fontOf(m_env.font, 14, QFont::DemiBold));
        p->setPen(Qt::white);
        p->setLayoutDirection(dir);
        p->drawText(QRect(content.x(), circle.bottom() + 6, content.width(), 22),
                    Qt::AlignHCenter | Qt::AlignTop, i18n::tr(QStringLiteral("Video")));
        break;
    }
    case Content::OneTime: {
        // An opened card has a grey badge and a lock_open icon. An unopened one is green with an
        // icon for its kind. A spinner replaces the icon while onceBusy.
        const bool isOpened = m_onceOpened;
        const QRect badge =
            inContent(QRect(0, (m_content.height() - kOnceBadge) / 2, kOnceBadge, kOnceBadge));
        p->setPen(Qt::NoPen);
        p->setBrush(isOpened ? c.grey : kGreen);
        p->drawEllipse(QRectF(badge));
        if (media.onceBusy) {
            paintSpinner(p, QRectF(badge.adjusted(9, 9, -9, -9)), Qt::white, media.spin);
        } else {
            QString icon = QStringLiteral("lock_open");
            if (!isOpened) {
                switch (media_logic::onceKindOf(m_look.payload)) {
                case media_logic::OnceKind::Photo: icon = QStringLiteral("camera"); break;
                case media_logic::OnceKind::Video: icon = QStringLiteral("videocam"); break;
                case media_logic::OnceKind::Voice: icon = QStringLiteral("mic"); break;
                }
            }
            drawIcon(p, badge.adjusted(8, 8, -8, -8), icon, Qt::white);
        }
        const QRect text = inContent(QRect(kOnceBadge + 10, (m_content.height() - m_onceText->height()) / 2,
                                           m_content.width() - kOnceBadge - 10, m_onceText->height()));
        m_onceText->draw(p, text, dir, isOpened ? c.grey : c.text);
        break;
    }
    case Content::Location: {
        if (!m_locationValid) {
            m_body->draw(p, content, dir, c.grey);
            break;
        }
        QPainterPath clip;
        clip.addRoundedRect(QRectF(content), 10, 10);
        p->save();
        p->setClipPath(clip);
        p->fillRect(content, c.shade);
        // The map area fills the top kLocationArea of the card, with the pin centred in it. The
        // three lines then follow at the offsets buildContent measured: kLocationArea + 6, then
        // each height + 2.
        p->fillRect(QRect(content.x(), content.y(), content.width(), kLocationArea), c.locationArea);
        p->restore();
        drawIcon(p, QRect(content.center().x() - 22, content.y() + kLocationArea / 2 - 22, 44, 44),
                 QStringLiteral("map_pin"), kRed);
        int y = kLocationArea + 6;
        const QColor colours[3] = {c.text, c.grey, c.link};
        for (int i = 0; i < 3; ++i) {
            m_lines[i]->draw(p, inContent(QRect(8, y, m_content.width() - 16, m_lines[i]->height())), dir,
                             colours[i]);
            y += m_lines[i]->height() + 2;
        }
        break;
    }
    }
}

} // namespace bubble_paint
