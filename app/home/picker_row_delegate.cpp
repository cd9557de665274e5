/*
 * Lays out and paints the member picker's rows. rowLayout computes a row's height and the rects of
 * its check box, avatar, name and phone from the font and direction; sizeHint and paint both call
 * it, so measured and painted rows agree. paintCheckBox draws the box, and Delegate::paint adds
 * the state, avatar, name and "+"-prefixed phone from the record.
 */
#include "home/picker_row_delegate.h"

#include "core/i18n.h"

#include "toolkit/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace picker_row {

namespace {

// The leading square is the check box; the avatar follows it, a gap before the texts.
constexpr RecordDelegate::Metrics kRow{.start = 4, .end = 4, .vertical = 6, .lead = 20, .gap = 12};
constexpr int kAvatar = 36;

} // namespace

// Height is the tallest of the 20 box, the 36 avatar and the two text lines, plus 6 above and
// below. With name and phone font heights of 17 and 15, texts is 18 + 1 + 15 = 34, so the row is
// 36 + 12 = 48.
Layout rowLayout(const QRect &row, const QFont &base, Qt::LayoutDirection direction)
{
    Layout l;
    l.nameFont = base;
    l.phoneFont = RecordDelegate::sized(base, 13);
    // A label's line box is a pixel taller than the font's height.
    const int nameHeight = QFontMetrics(l.nameFont).height() + 1;
    const int phoneHeight = QFontMetrics(l.phoneFont).height();
    const int texts = nameHeight + 1 + phoneHeight;
    l.height = std::max({kRow.lead, kAvatar, texts}) + 2 * kRow.vertical;
    const RecordDelegate::Edges edges(row, direction);
    l.box = edges.fromStart(kRow.start, (l.height - kRow.lead) / 2, kRow.lead, kRow.lead);
    // The avatar starts where the metrics place texts after the box; the name and phone then start
    // a further avatar width and gap along.
    l.avatar = edges.fromStart(kRow.textStart(), (l.height - kAvatar) / 2, kAvatar, kAvatar);
    const int textStart = kRow.textStart() + kAvatar + kRow.gap;
    // Never negative, so a row narrower than the leading parts gives empty text rects.
    const int textWidth = std::max(0, row.width() - textStart - kRow.end);
    // The two-line text block is centred in the row, as the box and avatar are.
    const int top = (l.height - texts) / 2;
    l.name = edges.fromStart(textStart, top, textWidth, nameHeight);
    l.phone = edges.fromStart(textStart, top + nameHeight + 1, textWidth, phoneHeight);
    return l;
}

void paintCheckBox(QPainter *painter, const QRect &box, bool checked)
{
    const auto &t = tk::currentTheme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The unchecked ring is inset by 1 so its 2-pixel pen stays inside the box. The tick points
    // are fractions of this inset rect, so the tick scales with the box.
    const QRectF r = QRectF(box).adjusted(1, 1, -1, -1);
    if (checked) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(t.scheme.primary);
        painter->drawRoundedRect(QRectF(box), 3, 3);
        // The tick takes the colour made to stand on the box's fill in either theme.
        QPainterPath tick;
        tick.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52);
        tick.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72);
        tick.lineTo(r.left() + r.width() * 0.80, r.top() + r.height() * 0.30);
        painter->setPen(QPen(t.scheme.onPrimary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    } else {
        painter->setPen(QPen(t.scheme.onSurfaceVariant, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(r, 2.5, 2.5);
    }
    painter->restore();
}

Delegate::Delegate(QObject *parent) : RecordDelegate(parent) {}

QSize Delegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowLayout(option.rect, option.font, option.direction).height};
}

void Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &t = theme();
    const QJsonObject record = recordOf(index);
    const Layout l = rowLayout(option.rect, option.font, option.direction);
    paintState(painter, option, option.rect);
    // A record without "checked" reads as false and draws the empty ring.
    paintCheckBox(painter, l.box, record.value(QLatin1String("checked")).toBool());
    const QString name = record.value(QLatin1String("name")).toString();
    paintAvatar(painter, l.avatar, record, name);
    // The name goes through translation; the phone below is shown as stored, behind a "+".
    drawLine(painter, l.name, i18n::tr(name), l.nameFont, t.text, Side::Start, option.direction);
    drawLine(painter, l.phone, QStringLiteral("+") + record.value(QLatin1String("phone")).toString(), l.phoneFont,
             t.secondaryText, Side::Start, option.direction);
}

} // namespace picker_row
