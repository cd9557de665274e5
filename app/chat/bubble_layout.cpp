/*
 * Works out the geometry of one message bubble from a BubbleLook and an Env, and says which Part a
 * point falls on. The constructor runs build(), which stacks the sender line, delete mark, reply
 * box, content and time row from top to bottom in logical coordinates (x from the start edge). It
 * calls buildContent() for the block that depends on the kind, then sizes the bubble to its widest
 * row and moves each rect into row coordinates. A heightOnly layout stops once the heights are
 * summed and keeps no text lines, which is what heightOf() uses. visual() mirrors the logical
 * rects for right-to-left when they are painted and hit-tested.
 */
#include "chat/bubble_painter.h"

#include "chat/bubble_style.h"
#include "chat/bubble_text.h"
#include "chat/location_logic.h"
#include "chat/media_logic.h"
#include "core/i18n.h"
#include "widgets/message_kinds.h"

#include <algorithm>
#include <cmath>

using bubble_logic::BubbleLook;
using message_kinds::Content;

namespace bubble_paint {

using namespace bubble_paint::style;

// Photos and image documents ask for a kThumbDecode square filled by expanding; stickers ask for a
// square scaled by the device pixel ratio and kept whole; every other kind returns the default
// need. A name that message_kinds does not accept as stored gives NotLoadable rather than a
// request.
PictureNeed pictureOf(const BubbleLook &look, const QJsonObject &message, qreal dpr)
{
    PictureNeed need;
    QString name;
    QSize size;
    Qt::AspectRatioMode mode = Qt::KeepAspectRatioByExpanding;
    switch (look.content) {
    case Content::Photo:
        name = look.payload;
        size = QSize(kThumbDecode, kThumbDecode);
        break;
    case Content::Document: {
        const auto doc = message_kinds::parseDocument(look.payload);
        // This uses the same image-extension test as mainPartOf and buildContent, so only a
        // document drawn as a Photo part ever asks for a picture.
        if (!media_logic::isImageExt(media_logic::extOf(doc.displayName)))
            return need;
        name = doc.storedName;
        size = QSize(kThumbDecode, kThumbDecode);
        break;
    }
    case Content::Sticker: {
        // A dpr below 1 counts as 1. With dpr 2 the decode side is ceil(kSticker * 2), so the
        // image has a pixel for each device pixel of the kSticker box.
        const int px = static_cast<int>(std::ceil(kSticker * std::max<qreal>(1, dpr)));
        name = look.payload;
        size = QSize(px, px);
        mode = Qt::KeepAspectRatio;
        break;
    }
    default: return need;
    }
    Q_UNUSED(message);
    if (!message_kinds::isStoredName(name)) {
        need.kind = PictureNeed::Kind::NotLoadable;
        return need;
    }
    need.kind = PictureNeed::Kind::Load;
    need.request = ImageRequest{name, size, mode};
    return need;
}

// Gives the part a tap on the content selects. The rules match buildContent: a document counts as
// Photo when its display name has an image extension, and a location counts only when its payload
// parses; text-like kinds have no part.
Part mainPartOf(const BubbleLook &look)
{
    switch (look.content) {
    case Content::Photo: return Part::Photo;
    case Content::Document:
        return media_logic::isImageExt(
                   media_logic::extOf(message_kinds::parseDocument(look.payload).displayName))
                   ? Part::Photo
                   : Part::Document;
    case Content::Audio: return Part::Play;
    case Content::Video: return Part::Video;
    case Content::OneTime: return Part::Once;
    case Content::Location: return location_widgets::parseLoc(look.payload) ? Part::Location : Part::None;
    case Content::System:
    case Content::Deleted:
    case Content::Sticker:
    case Content::Text: break;
    }
    return Part::None;
}

// The voice row's fixed geometry for a row this wide. It has a 36px play circle centred
// vertically, a clock kVoiceClock wide at the end, and a track from x 46 to 8px before the clock.
// The track is at least 1px wide. Example: width = kVoiceClock + 100 gives a track 100 - 46 - 8 =
// 46 wide.
VoiceGeometry voiceGeometry(int width)
{
    VoiceGeometry g;
    g.play = QRect(0, (kVoiceHeight - 36) / 2, 36, 36);
    g.clock = QRect(std::max(0, width - kVoiceClock), 0, std::min(width, kVoiceClock), kVoiceHeight);
    g.track = QRect(46, kVoiceHeight / 2 - 2, std::max(1, width - 46 - kVoiceClock - 8), 4);
    return g;
}

Hit hitVoiceRow(int width, QPoint at)
{
    const VoiceGeometry g = voiceGeometry(width);
    // The play target is 2px wider on each side and 4px taller than the drawn circle.
    if (g.play.adjusted(-2, -4, 2, 4).contains(at))
        return {Part::Play, 0};
    // The track takes taps up to 8px beyond either end. The fraction is clamped, so x =
    // track.left() - 5 gives 0 and a tap past the right end gives 1.
    if (at.y() >= 0 && at.y() < kVoiceHeight && at.x() >= g.track.left() - 8 &&
        at.x() <= g.track.right() + 8) {
        const double fraction =
            std::clamp((at.x() - g.track.left()) / double(std::max(1, g.track.width())), 0.0, 1.0);
        return {Part::Slider, fraction};
    }
    return {};
}

BubbleLayout::BubbleLayout() = default;

// build() runs in the constructor, so a layout is complete once constructed; m_rtl is fixed from
// env.direction at that point.
BubbleLayout::BubbleLayout(const BubbleLook &look, const QJsonObject &message, const Env &env,
                           bool heightOnly)
    : m_look(look), m_env(env), m_rtl(env.direction == Qt::RightToLeft), m_heightOnly(heightOnly)
{
    build(message);
}

BubbleLayout::BubbleLayout(const BubbleLook &look, const QJsonObject &message, const Env &env)
    : BubbleLayout(look, message, env, false)
{
}

// Builds a throwaway heightOnly layout. On that path the sender and reply name count as one line
// of their font, and text is measured with TextBlock::heightOf without keeping lines.
int BubbleLayout::heightOf(const BubbleLook &look, const QJsonObject &message, const Env &env)
{
    return BubbleLayout(look, message, env, true).height();
}

BubbleLayout::~BubbleLayout() = default;

// Mirrors a logical rect inside env.width. Example: width 400 and rect x 10, width 100 give x 290.
// A null rect stays null, so rows that are not shown remain empty.
QRect BubbleLayout::visual(const QRect &logical) const
{
    if (!m_rtl || logical.isNull())
        return logical;
    return {m_env.width - logical.x() - logical.width(), logical.y(), logical.width(), logical.height()};
}

void BubbleLayout::build(const QJsonObject &message)
{
    // The room left after kSide on both sides, never negative.
    const int avail = std::max(0, m_env.width - 2 * kSide);
    // A system line is a centred pill at most 560 wide, with 12px side and 5px top and bottom
    // padding around its text. It returns before any of the rows below.
    if (m_look.content == Content::System) {
        const int maxWidth = std::min(avail, 560);
        m_body = std::make_unique<TextBlock>(i18n::tr(m_look.systemText), fontOf(m_env.font, 12.5), 0, false);
        m_body->layout(maxWidth - 24);
        const int w = m_body->width() + 24;
        const int h = m_body->height() + 10;
        m_bubble = QRect((m_env.width - w) / 2, kMarginV + 3, w, h);
        m_content = QRect(m_bubble.x() + 12, m_bubble.y() + 5, m_body->width(), m_body->height());
        // The row height adds the vertical margins on both sides plus 6: the pill starts 3px below
        // kMarginV and leaves 3px under it.
        m_height = h + 2 * kMarginV + 6;
        return;
    }

    // The bubble may grow to the smaller of the window-based cap and the row's room; innerMax
    // takes off the horizontal padding.
    const int maxBubble = std::min(bubble_logic::maxBubbleWidth(m_env.windowWidth), avail);
    const int innerMax = std::max(0, maxBubble - 2 * kPadX);
    int y = kPadY;
    int widest = 0;
    // Rounds a font's line height up to whole pixels; heightOnly uses it in place of laying out
    // one-line texts.
    const auto oneLine = [](const QFont &font) { return static_cast<int>(std::ceil(lineHeightOf(font))); };
    if (!m_look.senderLabel.isEmpty() && m_heightOnly) {
        y += oneLine(fontOf(m_env.font, 13, QFont::Bold)) + 2;
    } else if (!m_look.senderLabel.isEmpty()) {
        m_senderText = std::make_unique<TextBlock>(i18n::tr(m_look.senderLabel),
                                                   fontOf(m_env.font, 13, QFont::Bold), 1, false);
        m_senderText->layout(innerMax);
        m_sender = QRect(0, y, m_senderText->width(), m_senderText->height());
        y += m_sender.height() + 2;
        widest = std::max(widest, m_sender.width());
    }
    // The delete mark is a 16px icon; build() later moves it to the end side of the bubble.
    if (m_look.delMark) {
        m_delMark = QRect(0, y, 16, 16);
        y += m_delMark.height() + 2;
        widest = std::max(widest, m_delMark.width());
    }
    // The reply texts get innerMax - 16 of room, and the box adds those 16 back as padding. Its
    // height is 5 + name + 1 + text + 5; for example, a name 16 high and text 30 high give 57.
    if (m_look.replyBox) {
        const int room = innerMax - 16;
        int textWidth = 0;
        int textHeight = 0;
        // Without text lines the widths stay 0, which does not matter because heightOnly never
        // places anything horizontally.
        if (m_heightOnly) {
            textHeight = TextBlock::heightOf(m_look.replyText, fontOf(m_env.font, 12), 2, room);
        } else {
            m_replyText = std::make_unique<TextBlock>(m_look.replyText, fontOf(m_env.font, 12), 2, true);
            m_replyText->layout(room);
            textWidth = m_replyText->width();
            textHeight = m_replyText->height();
        }
        int nameWidth = 0;
        int nameHeight = oneLine(fontOf(m_env.font, 12, QFont::Bold));
        if (!m_heightOnly) {
            m_replyName = std::make_unique<TextBlock>(i18n::tr(m_look.replyName),
                                                      fontOf(m_env.font, 12, QFont::Bold), 1, false);
            m_replyName->layout(room);
            nameWidth = m_replyName->width();
            nameHeight = m_replyName->height();
        }
        const int w = std::max(nameWidth, textWidth) + 16;
        const int h = 5 + nameHeight + 1 + textHeight + 5;
        m_reply = QRect(0, y, std::min(w, innerMax), h);
        y += h + kGap;
        widest = std::max(widest, m_reply.width());
    }
    // buildContent leaves m_content at the origin; moveTop puts it under the rows already stacked.
    const int contentHeight = buildContent(message, innerMax);
    m_content.moveTop(y);
    y += contentHeight;
    widest = std::max(widest, m_content.width());

    // A 2px gap separates the content from the time row.
    y += 2;
    const bool ticks = m_look.ticks != message_kinds::Ticks::None;
    // heightOnly ends here. It builds no time text, m_bubble and the row rects stay unset, and
    // only m_height is valid.
    if (m_heightOnly) {
        // The time row is one line whatever the time says.
        y += std::max(oneLine(fontOf(m_env.font, 11)), ticks ? kTick : 0) + kPadY;
        m_height = y + 2 * kMarginV;
        return;
    }
    // A message the server refused, or that got no answer in every try, says so in place
    // of its time.
    const bool failed = m_look.ticks == message_kinds::Ticks::Failed;
    m_time = std::make_unique<TextBlock>(
        failed ? i18n::tr(QStringLiteral("Not sent")) : i18n::tr(bubble_logic::timeText(m_look.timeMs)),
        fontOf(m_env.font, 11), 1, false);
    m_time->layout(innerMax);
    // The time row is wide enough for the time, plus a 3px gap and a kTick icon when ticks show,
    // and as tall as the taller of the two.
    m_timeRow =
        QRect(0, y, m_time->width() + (ticks ? 3 + kTick : 0), std::max(m_time->height(), ticks ? kTick : 0));
    y += m_timeRow.height() + kPadY;
    widest = std::max(widest, m_timeRow.width());

    // The bubble's inner width is its widest row, capped at innerMax. Mine stands at the end side
    // of the logical row, which visual() mirrors for right-to-left.
    const int inner = std::min(widest, innerMax);
    const int bubbleWidth = inner + 2 * kPadX;
    const int bx = m_look.mine ? m_env.width - kSide - bubbleWidth : kSide;
    m_bubble = QRect(bx, kMarginV, bubbleWidth, y);
    const QPoint origin(bx + kPadX, kMarginV);
    // Moves a rect from inner-bubble coordinates into row coordinates. It keeps y, sets x and
    // width, and shifts by the padding origin. A null rect, meaning a row that is not shown, is
    // left null.
    auto place = [&](QRect &r, int x, int width) {
        if (!r.isNull())
            r = QRect(origin.x() + x, origin.y() + r.y(), width, r.height());
    };
    place(m_sender, 0, m_sender.width());
    place(m_delMark, inner - m_delMark.width(), m_delMark.width());
    place(m_reply, 0, inner);
    // Texts take the bubble's width and stand at their own side inside it; media views
    // keep their size at the start.
    const bool text = m_look.content == Content::Text || m_look.content == Content::Deleted ||
                      (m_look.content == Content::Location && !m_locationValid);
    const int contentWidth = text ? inner : std::min(m_content.width(), inner);
    // m_part was set relative to the content's origin by setContent. It is kept here before
    // m_content moves, then shifted by the new top-left and clamped to the content width.
    const QRect partInContent = m_part.isNull() ? QRect() : m_part;
    place(m_content, 0, contentWidth);
    if (!partInContent.isNull())
        m_part = QRect(m_content.topLeft() + partInContent.topLeft(),
                       QSize(std::min(partInContent.width(), contentWidth), partInContent.height()));
    place(m_timeRow, inner - m_timeRow.width(), m_timeRow.width());
    m_height = m_bubble.height() + 2 * kMarginV;
}

// Lays out the block for the kind and returns its height. setContent puts m_content at (0, 0) and
// sets m_part to the same rect whenever the kind has a tap part, with m_main recording which part
// that is.
int BubbleLayout::buildContent(const QJsonObject &message, int innerMax)
{
    using media_logic::extOf;
    const QFont &base = m_env.font;
    auto setContent = [&](int w, int h, Part part) {
        m_content = QRect(0, 0, w, h);
        if (part != Part::None)
            m_part = QRect(0, 0, w, h);
        m_main = part;
        return h;
    };
    switch (m_look.content) {
    case Content::System: return 0;
    case Content::Deleted:
        m_body = std::make_unique<TextBlock>(i18n::tr(QStringLiteral("🚫 This message was deleted")),
                                             fontOf(base, 15, QFont::Normal, true), 0, false);
        m_body->layout(innerMax);
        return setContent(m_body->width(), m_body->height(), Part::None);
    // In heightOnly the width is left 0, because build() returns before widths are used.
    case Content::Text:
        // Most rows of a conversation: measured without keeping their lines.
        if (m_heightOnly)
            return setContent(
                0, TextBlock::heightOf(message_kinds::textOf(message), fontOf(base, 16), 0, innerMax),
                Part::None);
        m_body = std::make_unique<TextBlock>(message_kinds::textOf(message), fontOf(base, 16), 0, true);
        m_body->layout(innerMax);
        return setContent(m_body->width(), m_body->height(), Part::None);
    case Content::Sticker: {
        const int side = std::min(kSticker, innerMax);
        return setContent(side, side, Part::None);
    }
    case Content::Photo: {
        const int side = std::min(kThumb, innerMax);
        return setContent(side, side, Part::Photo);
    }
    // An image document shows as a square thumbnail with an "HD" chip that adds the size when
    // there is one. Any other document is a card: a 40px badge at x 8, text from x 56, and 40px
    // kept at the end for the 24px download icon.
    case Content::Document: {
        const auto doc = message_kinds::parseDocument(m_look.payload);
        const QString ext = extOf(doc.displayName);
        const QString size = media_logic::sizeText(doc.size);
        if (media_logic::isImageExt(ext)) {
            m_docImage = true;
            m_label =
                size.isEmpty() ? i18n::tr(QStringLiteral("HD")) : i18n::tr(QStringLiteral("HD · ") + size);
            const int side = std::min(kThumb, innerMax);
            return setContent(side, side, Part::Photo);
        }
        const int w = std::min(kDocWidth, innerMax);
        m_badgeText = media_logic::badgeOf(ext);
        m_docName =
            std::make_unique<TextBlock>(i18n::tr(doc.displayName), fontOf(base, 14, QFont::Bold), 2, false);
        m_docName->layout(std::max(1, w - 56 - 40));
        int h = 8 + m_docName->height();
        if (!size.isEmpty()) {
            m_docSize = std::make_unique<TextBlock>(i18n::tr(size), fontOf(base, 12), 1, false);
            m_docSize->layout(std::max(1, w - 56 - 40));
            h += 2 + m_docSize->height();
        }
        // The card is at least 56 high, with 8px above and below the text. Example: a name 20 high
        // and a size 16 high give 8 + 20 + 2 + 16 + 8 = 54, so the height is 56; the badge y is
        // (56 - 40) / 2 = 8 and the text y is (56 - 38) / 2 = 9.
        h = std::max(56, h + 8);
        m_badge = QRect(8, (h - 40) / 2, 40, 40);
        m_docText = QRect(56, (h - (m_docName->height() + (m_docSize ? 2 + m_docSize->height() : 0))) / 2,
                          std::max(1, w - 56 - 40), h);
        m_docIcon = QRect(w - 8 - 24, (h - 24) / 2, 24, 24);
        return setContent(w, h, Part::Document);
    }
    case Content::Audio: {
        return setContent(std::min(kVoiceWidth, innerMax), kVoiceHeight, Part::Play);
    }
    case Content::Video: return setContent(std::min(kVideoWidth, innerMax), kVideoHeight, Part::Video);
    case Content::OneTime: {
        const bool opened = message_kinds::isOnceOpened(message);
        m_onceOpened = opened;
        const auto kind = media_logic::onceKindOf(m_look.payload);
        m_onceText =
            std::make_unique<TextBlock>(i18n::tr(media_logic::onceCardText(m_look.mine, opened, kind)),
                                        fontOf(base, 14, QFont::Normal, opened), 2, false);
        m_onceText->layout(std::max(1, innerMax - kOnceBadge - 10));
        // The one-time card is at least 40 high. Its width is badge + 10 gap + text + 4, capped at
        // innerMax.
        const int h = std::max(40, m_onceText->height() + 8);
        return setContent(std::min(innerMax, kOnceBadge + 10 + m_onceText->width() + 4), h, Part::Once);
    }
    case Content::Location: {
        const auto point = location_widgets::parseLoc(m_look.payload);
        // A payload that does not parse becomes grey "Invalid location" text with no tap part;
        // build() then gives it the full text width.
        if (!point) {
            m_body = std::make_unique<TextBlock>(i18n::tr(QStringLiteral("Invalid location")),
                                                 fontOf(base, 14), 0, false);
            m_body->layout(innerMax);
            return setContent(m_body->width(), m_body->height(), Part::None);
        }
        m_locationValid = true;
        const int w = std::min(kLocationWidth, innerMax);
        m_lines[0] = std::make_unique<TextBlock>(i18n::tr(QStringLiteral("Location")),
                                                 fontOf(base, 14, QFont::Bold), 1, false);
        m_lines[1] = std::make_unique<TextBlock>(i18n::tr(location_widgets::coordinatesText(*point)),
                                                 fontOf(base, 12), 1, false);
        m_lines[2] = std::make_unique<TextBlock>(i18n::tr(QStringLiteral("Tap to open in maps")),
                                                 fontOf(base, 12), 1, false);
        // The location height is the map area, 6, each line's height plus 2, and 4 at the end.
        // paintContent draws the lines at these same offsets.
        int h = kLocationArea + 6;
        for (auto &line : m_lines) {
            line->layout(w - 16);
            h += line->height() + 2;
        }
        return setContent(w, h + 4, Part::Location);
    }
    }
    return 0;
}

// Collects the text of each block that was built, plus the document chip label. Blocks a layout
// did not create are skipped, so a heightOnly layout yields few or none.
QStringList BubbleLayout::shownTexts() const
{
    QStringList texts;
    for (const TextBlock *block : {m_senderText.get(), m_replyName.get(), m_replyText.get(), m_body.get(),
                                   m_docName.get(), m_docSize.get(), m_onceText.get(), m_lines[0].get(),
                                   m_lines[1].get(), m_lines[2].get(), m_time.get()}) {
        if (block)
            texts << block->shown();
    }
    if (!m_label.isEmpty())
        texts << m_label;
    return texts;
}

// Returned in visual row coordinates, not offset by the row's position. Play and Slider come from
// voiceGeometry and exist only for an audio bubble; any other part is returned only when it is
// this bubble's main part.
QRect BubbleLayout::partRect(Part part) const
{
    switch (part) {
    case Part::None: return {};
    case Part::Bubble: return bubbleRect();
    case Part::Play:
        return m_main == Part::Play
                   ? visual(voiceGeometry(m_content.width()).play.translated(m_content.topLeft()))
                   : QRect();
    case Part::Slider:
        return m_main == Part::Play
                   ? visual(voiceGeometry(m_content.width()).track.translated(m_content.topLeft()))
                   : QRect();
    default: return m_main == part ? visual(m_part) : QRect();
    }
}

Hit BubbleLayout::hitTest(QPoint pos) const
{
    if (!bubbleRect().contains(pos))
        return {};
    if (m_look.content == Content::System)
        return {Part::Bubble, 0};
    // Back into logical coordinates (x from the start edge).
    const QPoint at = m_rtl ? QPoint(m_env.width - 1 - pos.x(), pos.y()) : pos;
    if (m_main == Part::Play && m_content.contains(at)) {
        const Hit hit = hitVoiceRow(m_content.width(), at - m_content.topLeft());
        // A tap on the voice row that misses both play and the track counts as a tap on the
        // bubble.
        return hit.part == Part::None ? Hit{Part::Bubble, 0} : hit;
    }
    if (m_main != Part::None && m_part.contains(at))
        return {m_main, 0};
    return {Part::Bubble, 0};
}

} // namespace bubble_paint
