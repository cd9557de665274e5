#include "home/picker_row_delegate.h"

#include "core/i18n.h"
#include "widgets/user_avatar.h"

#include "toolkit/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace picker_row {

namespace {

constexpr int kSide = 4;
constexpr int kVertical = 6;
constexpr int kGap = 12;
constexpr int kBox = 20;
constexpr int kAvatar = 36;

} // namespace

Layout rowLayout(const QRect &row, const QFont &base, Qt::LayoutDirection direction)
{
    Layout l;
    l.nameFont = base;
    l.phoneFont = base;
    l.phoneFont.setPixelSize(13);
    // A label's line box is a pixel taller than the font's height.
    const int nameHeight = QFontMetrics(l.nameFont).height() + 1;
    const int phoneHeight = QFontMetrics(l.phoneFont).height();
    const int texts = nameHeight + 1 + phoneHeight;
    l.height = std::max({kBox, kAvatar, texts}) + 2 * kVertical;
    const auto at = [&](int start, int top, int width, int height) {
        return RecordDelegate::fromStart(row, direction, start, top, width, height);
    };
    l.box = at(kSide, (l.height - kBox) / 2, kBox, kBox);
    l.avatar = at(kSide + kBox + kGap, (l.height - kAvatar) / 2, kAvatar, kAvatar);
    const int textStart = kSide + kBox + kGap + kAvatar + kGap;
    const int textWidth = std::max(0, row.width() - textStart - kSide);
    const int top = (l.height - texts) / 2;
    l.name = at(textStart, top, textWidth, nameHeight);
    l.phone = at(textStart, top + nameHeight + 1, textWidth, phoneHeight);
    return l;
}

void paintCheckBox(QPainter *painter, const QRect &box, bool checked)
{
    const auto &t = tk::currentTheme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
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
    paintCheckBox(painter, l.box, record.value(QLatin1String("checked")).toBool());
    const QString name = record.value(QLatin1String("name")).toString();
    const QString photo = record.value(QLatin1String("photo")).toString();
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    UserAvatar::paint(painter, l.avatar, photo.isEmpty() ? std::nullopt : std::optional(photo), name, {}, dpr);
    drawLine(painter, l.name, i18n::tr(name), l.nameFont, t.text, Side::Start, option.direction);
    drawLine(painter, l.phone, QStringLiteral("+") + record.value(QLatin1String("phone")).toString(), l.phoneFont,
             t.secondaryText, Side::Start, option.direction);
}

} // namespace picker_row
