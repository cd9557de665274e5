/*
 * Lays out and paints member rows. rowLayout alone places the avatar, name, number, admin pill and
 * menu button. paint, accessibleParts and the list's hit test all call it with the same flags, so
 * what is drawn, announced and clicked agree. The menu icon is cached on the delegate and rebuilt
 * only when its colour or pixel ratio changes.
 */
#include "groups/member_row_delegate.h"

#include "core/i18n.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace member_row {

namespace {

// The leading square is the avatar; rows are kHeight tall and centre what they hold.
constexpr RecordDelegate::Metrics kRow{.start = 16, .end = 16, .lead = 40, .gap = 14};
// The side of the menu button's square in pixels, larger than the 22-pixel icon drawn at its
// centre.
constexpr int kMenu = 40;

} // namespace

Layout rowLayout(const QRect &row, const QFont &base, Qt::LayoutDirection direction, bool admin, bool menu)
{
    Layout l;
    l.titleFont = RecordDelegate::sized(base, 15, QFont::DemiBold);
    l.phoneFont = RecordDelegate::sized(base, 13);
    l.adminFont = RecordDelegate::sized(base, 12, QFont::DemiBold);
    const RecordDelegate::Edges edges(row, direction);
    // With kHeight 64 and a 40-pixel lead, the avatar sits 16 pixels from the start edge and (64 −
    // 40) / 2 = 12 from the top.
    l.avatar = edges.fromStart(kRow.start, (kHeight - kRow.lead) / 2, kRow.lead, kRow.lead);
    // end is the width reserved at the end edge. Each part placed there, from the end inwards,
    // adds to it.
    int end = kRow.end;
    if (menu) {
        // The button overlaps the end margin by 8 and sits 12 from the top. end grows by 40 − 8 +
        // 4 = 36, from 16 to 52, leaving 4 pixels before the next part.
        l.menu = edges.fromEnd(kRow.end - 8, (kHeight - kMenu) / 2, kMenu, kMenu);
        end += kMenu - 8 + 4;
    }
    if (admin) {
        const int width = RecordDelegate::advance(i18n::tr(QStringLiteral("Admin")), l.adminFont) + 16;
        const int height = QFontMetrics(l.adminFont).height() + 6;
        // The pill is as wide as the label's advance plus 8 on each side and as tall as its font
        // height plus 6, centred vertically. Another 8 pixels are kept after it.
        l.admin = edges.fromEnd(end, (kHeight - height) / 2, width, height);
        end += width + 8;
    }
    const int textStart = kRow.textStart();
    // Clamped at zero, so a very narrow row gives empty text rects instead of negative widths.
    const int textWidth = std::max(0, row.width() - textStart - end);
    const int titleHeight = QFontMetrics(l.titleFont).height();
    const int phoneHeight = QFontMetrics(l.phoneFont).height();
    // Centres the two lines with a 2-pixel gap, rounding up. With line heights 20 and 17 the block
    // is 39 tall, and top is (64 − 39 + 1) / 2 = 13.
    const int top = (kHeight - (titleHeight + 2 + phoneHeight) + 1) / 2;
    l.title = edges.fromStart(textStart, top, textWidth, titleHeight);
    l.phone = edges.fromStart(textStart, top + titleHeight + 2, textWidth, phoneHeight);
    return l;
}

Delegate::Delegate(QObject *parent) : RecordDelegate(parent) {}

QPixmap Delegate::menuIcon(const QColor &colour, qreal devicePixelRatio) const
{
    // Rendering only on a change stops every row's repaint from rendering the icon again. The
    // ratio starts at 0, so the first call always renders.
    if (m_menuIcon.isNull() || m_menuColour != colour || m_menuRatio != devicePixelRatio) {
        m_menuIcon = tk::icon(QStringLiteral("more_vert"), colour).pixmap(QSize(22, 22), devicePixelRatio);
        m_menuColour = colour;
        m_menuRatio = devicePixelRatio;
    }
    return m_menuIcon;
}

QSize Delegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kHeight};
}

QList<RecordDelegate::Part> Delegate::accessibleParts(const QStyleOptionViewItem &option,
                                                      const QModelIndex &index) const
{
    const QJsonObject record = recordOf(index);
    // A row without a menu has no separate part to announce.
    if (!record.value(QLatin1String("menu")).toBool())
        return {};
    const Layout l = rowLayout(columnRect(option.rect), option.font, option.direction,
                               record.value(QLatin1String("admin")).toBool(), true);
    const QString title = i18n::tr(record.value(QLatin1String("title")).toString());
    return {Part{i18n::tr(QStringLiteral("Options for ") + title), l.menu, true}};
}

void Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &t = theme();
    const QJsonObject record = recordOf(index);
    const bool admin = record.value(QLatin1String("admin")).toBool();
    const bool menu = record.value(QLatin1String("menu")).toBool();
    const QRect column = columnRect(option.rect);
    const Layout l = rowLayout(column, option.font, option.direction, admin, menu);
    paintState(painter, option, column);

    const QString title = record.value(QLatin1String("title")).toString();
    paintAvatar(painter, l.avatar, record, title);
    drawLine(painter, l.title, i18n::tr(title), l.titleFont, t.text, Side::Start, option.direction);
    drawLine(painter, l.phone, QStringLiteral("+") + record.value(QLatin1String("phone")).toString(), l.phoneFont,
             t.secondaryText, Side::Start, option.direction);
    if (admin) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor wash = t.scheme.primary;
        // The tint is stronger on a dark theme. A corner radius of half the height gives the pill
        // round ends.
        wash.setAlpha(t.dark ? 60 : 28);
        painter->setPen(Qt::NoPen);
        painter->setBrush(wash);
        painter->drawRoundedRect(QRectF(l.admin), l.admin.height() / 2.0, l.admin.height() / 2.0);
        painter->restore();
        drawLine(painter, l.admin, i18n::tr(QStringLiteral("Admin")), l.adminFont,
                 t.dark ? t.scheme.primary.lighter(140) : t.scheme.primary, Side::Centre, option.direction);
    }
    if (menu) {
        const QRect target(l.menu.center() - QPoint(10, 10), QSize(22, 22));
        painter->drawPixmap(target, menuIcon(t.icon, pixelRatio(painter)));
    }
}

} // namespace member_row
