/*
 * Lays out and paints one starred-message row. rowLayout() is the single source of geometry: the
 * star square at the start edge, a date column at the end edge, and between them an elided title
 * and wrapped preview lines, plus a divider under every row but the last. Delegate::sizeHint,
 * Delegate::paint and StarredPage::shownRow all call it with matching inputs, so the measured
 * height and the drawn positions agree. starRect() repeats only the star part, so clicks and
 * tooltips can hit-test without a full layout.
 */
#include "home/starred_row_delegate.h"

#include "core/i18n.h"
#include "home/starred_logic.h"
#include "widgets/styles.h"
#include "widgets/text.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace starred_row {

namespace {

// The leading square is the star button.
constexpr RecordDelegate::Metrics kRow{.start = 8, .end = 16, .vertical = 10, .lead = 40, .gap = 8};
// The icon's side in pixels; it is drawn centred inside the 40-pixel lead square.
constexpr int kStarIcon = 22;
// Passed to wrapLines as the cap on preview lines.
constexpr int kPreviewLines = 3;

// The width to lay out against: the viewport's width when the option comes from an item view,
// otherwise the option's own rect width.
int viewWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

} // namespace

Layout rowLayout(const QRect &column, const QJsonObject &record, const QString &me, bool lastRow,
                 const QFont &base, Qt::LayoutDirection direction)
{
    Layout l;
    l.column = column;
    const RecordDelegate::Edges edges(column, direction);
    // The star square sits 8 pixels in from the start edge and 10 down, and measures 40 by 40;
    // which side counts as the start follows direction.
    l.star = edges.fromStart(kRow.start, kRow.vertical, kRow.lead, kRow.lead);

    // The date column: each of its two lines whole, never wrapped.
    l.dateFont = RecordDelegate::sized(base, 12);
    l.dateLines = i18n::tr(starred::dateOf(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The column is as wide as its widest line; lines of 60 and 45 pixels give 60. An empty date
    // gives no lines and width 0.
    int dateWidth = 0;
    for (const auto &line : std::as_const(l.dateLines))
        dateWidth = std::max(dateWidth, RecordDelegate::advance(line, l.dateFont));
    const int dateLine = QFontMetrics(l.dateFont).lineSpacing();
    // Anchored 16 pixels from the end edge, with one line spacing of height per date line.
    l.date = edges.fromEnd(kRow.end, kRow.vertical, dateWidth, dateLine * int(l.dateLines.size()));

    const int textStart = kRow.textStart();
    // The text gets what is left: the column width minus textStart, the 16-pixel end margin and,
    // when there is a date, its width plus the 8-pixel gap. A 400-pixel column with a 60-pixel
    // date leaves 400 - textStart - 16 - 68. The result never goes below 0.
    const int textWidth =
        std::max(0, column.width() - textStart - kRow.end - (dateWidth > 0 ? dateWidth + kRow.gap : 0));
    l.titleFont = RecordDelegate::sized(base, 15, QFont::DemiBold);
    l.titleShown = RecordDelegate::elided(i18n::tr(starred::titleOf(record, me)), l.titleFont, textWidth);
    const int titleHeight = QFontMetrics(l.titleFont).height();
    l.title = edges.fromStart(textStart, kRow.vertical, textWidth, titleHeight);
    l.previewFont = base;
    const QString preview = i18n::tr(starred::previewOf(record));
    // An empty preview leaves previewLines empty, so the preview rect gets zero height.
    if (!preview.isEmpty())
        l.previewLines = wrapLines(preview, l.previewFont, textWidth, kPreviewLines);
    const int previewLine = QFontMetrics(l.previewFont).lineSpacing();
    // The preview starts 3 pixels under the title.
    l.preview = edges.fromStart(textStart, kRow.vertical + titleHeight + 3, textWidth,
                                previewLine * int(l.previewLines.size()));

    // Content height is the tallest of the star square, the title plus gap plus preview, and the
    // date column. A 20-pixel title with two 18-pixel preview lines gives max(40, 59, date) = 59
    // for a short date, so height = 59 + 20 = 79.
    const int content = std::max({kRow.lead, titleHeight + 3 + l.preview.height(), l.date.height()});
    l.height = content + 2 * kRow.vertical;
    if (!lastRow)
        l.divider = QRect(column.left() + 16, column.top() + l.height - 1, column.width() - 32, 1);
    return l;
}

Delegate::Delegate(QString me, QObject *parent) : RecordDelegate(parent), m_me(std::move(me))
{
    setMaxColumnWidth(styles::kListMaxWidth);
}

QRect Delegate::starRect(const QRect &rowRect, Qt::LayoutDirection direction) const
{
    // This must match the star computed in rowLayout: the same column, edge and kRow numbers.
    return fromStart(columnRect(rowRect), direction, kRow.start, kRow.vertical, kRow.lead, kRow.lead);
}

QSize Delegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = viewWidth(option);
    // Before the view has any width, 400 is used so a height still comes out; the rect's own
    // height is 0 because only its width is read.
    const QRect row(0, 0, width > 0 ? width : 400, 0);
    // lastRow only decides the divider, so the height is the same either way.
    const bool lastRow = index.row() + 1 >= index.model()->rowCount();
    return {row.width(), rowLayout(columnRect(row), recordOf(index), m_me, lastRow, option.font, option.direction).height};
}

void Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &t = theme();
    const bool lastRow = index.row() + 1 >= index.model()->rowCount();
    const QRect column = columnRect(option.rect);
    const Qt::LayoutDirection direction = option.direction;
    const Layout l = rowLayout(column, recordOf(index), m_me, lastRow, option.font, direction);
    // Painted first, so the star and the text are drawn over it.
    paintState(painter, option, column);

    const qreal dpr = pixelRatio(painter);
    // The top-left corner is the square's centre less 10 on each axis; a square at 8..47 has
    // centre 27, so the icon spans 17..38.
    const QRect icon(l.star.center() - QPoint(kStarIcon / 2 - 1, kStarIcon / 2 - 1), QSize(kStarIcon, kStarIcon));
    painter->drawPixmap(icon, styles::iconPixmap(QStringLiteral("star_filled"), styles::kAmber, kStarIcon, dpr));

    drawLine(painter, l.title, l.titleShown, l.titleFont, styles::kGreen, Side::Start, direction);
    const int previewLine = QFontMetrics(l.previewFont).lineSpacing();
    // Each preview line gets its own rect, one line spacing below the one before, which matches
    // the height rowLayout reserved.
    for (int i = 0; i < l.previewLines.size(); ++i) {
        const QRect line(l.preview.left(), l.preview.top() + i * previewLine, l.preview.width(), previewLine);
        drawLine(painter, line, l.previewLines.at(i), l.previewFont, t.text, Side::Start, direction);
    }
    const int dateLine = QFontMetrics(l.dateFont).lineSpacing();
    for (int i = 0; i < l.dateLines.size(); ++i) {
        const QRect line(l.date.left(), l.date.top() + i * dateLine, l.date.width(), dateLine);
        // Date lines are aligned to the end side, unlike the title and preview.
        drawLine(painter, line, l.dateLines.at(i), l.dateFont, t.secondaryText, Side::End, direction);
    }
    // Empty for the last row, so nothing is drawn under it.
    if (!l.divider.isEmpty())
        painter->fillRect(l.divider, t.divider);
}

bool Delegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                         const QModelIndex &index)
{
    // Only a tooltip over the star is answered here; every other event or position goes to the
    // base class. option.rect is the whole row, which is what starRect expects.
    if (event->type() == QEvent::ToolTip && starRect(option.rect, option.direction).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), i18n::tr(QStringLiteral("Unstar")), view);
        return true;
    }
    return RecordDelegate::helpEvent(event, view, option, index);
}

} // namespace starred_row
