/*
 * Lays out and paints one chat row. rowLayout turns a ChatListItem, the favourite and last-row
 * flags, the base font and the layout direction into a Layout of rectangles, fonts and texts that
 * are already translated and elided. Delegate::paint rebuilds the item from the model record, asks
 * rowLayout for the same Layout and draws into it, so the painted row and the geometry that tests
 * and ChatsTab::shownRow read come from one place. Each position is a distance from the column's
 * start or end edge, and RecordDelegate maps it for the direction.
 */
#include "home/chat_row_delegate.h"

#include "core/i18n.h"
#include "widgets/styles.h"
#include "widgets/user_avatar.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace chat_row {

namespace {

constexpr int kPadding = 16;
constexpr int kAvatarBox = 44;
constexpr int kGap = 14;
constexpr int kTextStart = kPadding + kAvatarBox + kGap; // 74: the name, the line, the divider
constexpr int kStar = 15;
constexpr int kBadgeHeight = 20;

// The height of one line in that font, used to size and centre the text boxes.
int lineHeight(const QFont &font)
{
    return QFontMetrics(font).height();
}

} // namespace

Layout rowLayout(const QRect &column, const chat_list::ChatListItem &item, bool favourite, bool lastRow,
                 const QFont &base, Qt::LayoutDirection direction)
{
    Layout l;
    l.column = column;
    const int w = column.width();
    const auto at = [&](int start, int top, int width, int height) {
        return RecordDelegate::fromStart(column, direction, start, top, width, height);
    };
    const auto atEnd = [&](int end, int top, int width, int height) {
        return RecordDelegate::fromEnd(column, direction, end, top, width, height);
    };

    // The 40 px avatar sits in a 44 px box that is centred in the 72 px row, 16 px from the top
    // and 18 px from the start edge. Only an online chat gets the 14 px dot at start 46 and top
    // 44, on the avatar's lower end corner; groups never do. An empty dot rect means paint draws
    // no dot.
    l.avatar = at(kPadding + 2, (kHeight - kAvatarBox) / 2 + 2, 40, 40);
    if (item.kind == chat_list::ItemKind::Chat && item.online)
        l.dot = at(kPadding + 30, (kHeight - kAvatarBox) / 2 + 30, 14, 14);

    // The time and badge column at the end, as wide as the wider of the two.
    l.timeFont = base;
    l.timeFont.setPixelSize(12);
    // The time turns DemiBold while the row has unread messages.
    l.timeFont.setWeight(item.unread > 0 ? QFont::DemiBold : QFont::Normal);
    l.timeShown = i18n::tr(chat_list::fmt(item.time));
    l.badgeFont = base;
    l.badgeFont.setPixelSize(11);
    l.badgeFont.setWeight(QFont::Bold);
    l.badgeText = chat_list::unreadBadge(item.unread);
    const int timeWidth = RecordDelegate::advance(l.timeShown, l.timeFont);
    // The badge is at least 20 px wide, so a short count gets a circle; otherwise it is the text
    // width plus 12 px. With no badge text it adds no width.
    const int badgeWidth =
        l.badgeText.isEmpty() ? 0 : std::max(kBadgeHeight, RecordDelegate::advance(l.badgeText, l.badgeFont) + 12);
    const int endWidth = std::max(timeWidth, badgeWidth);
    const int timeHeight = lineHeight(l.timeFont);
    // Centred as the box layouts before centred them: an odd pixel goes above.
    const int endTop = (kHeight - (timeHeight + 6 + kBadgeHeight) + 1) / 2;
    // The time and the badge both end kPadding from the end edge. The time box is endWidth wide
    // and the badge box badgeWidth wide.
    l.time = atEnd(kPadding, endTop, endWidth, timeHeight);
    if (!l.badgeText.isEmpty())
        l.badge = atEnd(kPadding, endTop + timeHeight + 6, badgeWidth, kBadgeHeight);

    // Name and line between them, the two lines centred as one block.
    const int middle = std::max(0, w - kTextStart - kPadding - endWidth - kGap);
    l.nameFont = base;
    l.nameFont.setPixelSize(16);
    l.nameFont.setWeight(item.unread > 0 ? QFont::Bold : QFont::DemiBold);
    l.sublineFont = base;
    l.sublineFont.setPixelSize(13);
    const int nameHeight = lineHeight(l.nameFont);
    const int sublineHeight = lineHeight(l.sublineFont);
    // The name, a 3 px gap and the subline are centred as one block, with the same rounding as the
    // end column.
    const int top = (kHeight - (nameHeight + 3 + sublineHeight) + 1) / 2;
    // The name takes what it needs; the star follows it, so only a name too long for the
    // space left beside the star is cut.
    const int starRoom = favourite ? 6 + kStar : 0;
    l.nameShown = RecordDelegate::elided(i18n::tr(item.name), l.nameFont, middle - starRoom);
    // When middle is smaller than starRoom this value can go below zero, and the next line clamps
    // the box to zero width.
    const int nameWidth = std::min(middle - starRoom, RecordDelegate::advance(l.nameShown, l.nameFont));
    l.name = at(kTextStart, top, std::max(0, nameWidth), nameHeight);
    if (favourite)
        l.star = at(kTextStart + nameWidth + 6, top + (nameHeight - kStar + 1) / 2, kStar, kStar);
    // The subline has no star, so it may use the whole middle width.
    l.sublineShown = RecordDelegate::elided(item.sublineShown(), l.sublineFont, middle);
    l.subline = at(kTextStart, top + nameHeight + 3, middle, sublineHeight);

    // The divider starts under the text, not under the avatar, and runs to the column's end edge.
    if (!lastRow)
        l.divider = at(kTextStart, kHeight - 1, w - kTextStart, 1);
    return l;
}

Delegate::Delegate(QObject *parent) : RecordDelegate(parent)
{
    // Rows are drawn inside a column no wider than styles::kListMaxWidth, which columnRect gives
    // to rowLayout.
    setMaxColumnWidth(styles::kListMaxWidth);
}

QSize Delegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row has the fixed height kHeight and the full width it is offered.
    return {option.rect.width(), kHeight};
}

void Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &t = theme();
    const QJsonObject record = recordOf(index);
    const auto item = chat_list::ChatListItem::fromRecord(record);
    // The favourite flag travels in the record under "fav", beside the item's own fields.
    const bool favourite = record.value(QLatin1String("fav")).toBool();
    // The last row of the model gets no divider.
    const bool lastRow = index.row() + 1 >= index.model()->rowCount();
    const QRect column = columnRect(option.rect);
    const Qt::LayoutDirection direction = option.direction;
    const Layout l = rowLayout(column, item, favourite, lastRow, option.font, direction);

    paintState(painter, option, column);
    // The avatar and star pixmaps are rendered at the device's pixel ratio. Without a paint device
    // the ratio falls back to 1.0.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // An empty photo string becomes nullopt. Groups pass "group" to the avatar and chats pass an
    // empty string.
    UserAvatar::paint(painter, l.avatar, item.photo.isEmpty() ? std::nullopt : std::optional(item.photo), item.name,
                      item.kind == chat_list::ItemKind::Group ? QStringLiteral("group") : QString(), dpr);
    if (!l.dot.isEmpty()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(t.background, 2.5));
        painter->setBrush(styles::kGreen);
        // The ellipse is inset by half the 2.5 px pen, so the background-coloured ring stays
        // inside the 14 px dot rect.
        painter->drawEllipse(QRectF(l.dot).adjusted(1.25, 1.25, -1.25, -1.25));
        painter->restore();
    }

    drawLine(painter, l.name, l.nameShown, l.nameFont, t.text, Side::Start, direction);
    if (!l.star.isEmpty())
        painter->drawPixmap(l.star, styles::iconPixmap(QStringLiteral("star_filled"), styles::kAmber, kStar, dpr));
    drawLine(painter, l.subline, l.sublineShown, l.sublineFont,
             item.sendState == QLatin1String("failed") ? QColor(0xFFE53935) : t.secondaryText, Side::Start, direction);

    drawLine(painter, l.time, l.timeShown, l.timeFont, item.unread > 0 ? styles::kGreen : t.secondaryText, Side::End,
             direction);
    if (!l.badge.isEmpty()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(styles::kGreen);
        // A corner radius of 10, half the 20 px badge height, gives a stadium.
        painter->drawRoundedRect(l.badge, 10, 10);
        painter->restore();
        // "99+" keeps its plus sign after the digits in either direction.
        drawLine(painter, l.badge, l.badgeText, l.badgeFont, Qt::white, Side::Centre, Qt::LeftToRight);
    }
    if (!l.divider.isEmpty())
        painter->fillRect(l.divider, t.divider);
}

} // namespace chat_row
