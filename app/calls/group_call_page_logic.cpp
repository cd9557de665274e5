/*
 * Turns a View snapshot of the group call into the page's status text, its control list and its
 * tile layout. gridFor picks the columns and rows. cell, tileRatio and tileRects all use that grid
 * to size tiles inside an area, with kGap before each tile and after the last. The video
 * predicates and memberCaption decide, tile by tile, whether video or a caption shows.
 */
#include "calls/group_call_page_logic.h"

#include "calls/call_format.h"

#include <cmath>

namespace group_call_page {

QString statusLine(const View &view)
{
    if (view.phase == GroupCallPhase::ended)
        return view.endReason;
    if (!view.joined)
        return QStringLiteral("Connecting...");
    const QString time = call_format::minutesSeconds(view.seconds);
    if (view.members == 0)
        return QStringLiteral("Waiting for others to join · ") + time;
    // members counts only the others, so one is added for the user: members 2 and 65 seconds give
    // "3 people · " and the formatted time.
    return QStringLiteral("%1 people · %2").arg(view.members + 1).arg(time);
}

QList<call_page::Control> controls(const View &view)
{
    if (view.phase == GroupCallPhase::ended)
        return {};
    QList<call_page::Control> list = call_page::mediaControls(view.micOn, view.video && view.hasCamera, view.camOn);
    list.append({call_page::Action::Leave, QStringLiteral("Leave"), QStringLiteral("call_end"), call_page::Look::Red});
    return list;
}

Grid gridFor(int tiles)
{
    // A zero or negative count is laid out as one tile, so rows never reach zero and cell never
    // divides by zero; 5 tiles give 2 columns and (5 + 1) / 2 = 3 rows.
    const int n = qMax(1, tiles);
    const int columns = n > 1 ? 2 : 1;
    return {columns, (n + columns - 1) / columns};
}

namespace {

QSizeF cell(int tiles, const QSize &area)
{
    const Grid grid = gridFor(tiles);
    // Each axis has one gap more than it has cells: a 400 px wide area with 2 columns gives (400 -
    // 3 * 8) / 2 = 188 px per cell.
    return {(area.width() - (grid.columns + 1) * kGap) / qreal(grid.columns),
            (area.height() - (grid.rows + 1) * kGap) / qreal(grid.rows)};
}

} // namespace

qreal tileRatio(int tiles, const QSize &area)
{
    const QSizeF c = cell(tiles, area);
    if (c.width() <= 0 || c.height() <= 0)
        return 1.0;
    return c.width() / c.height();
}

QList<QRect> tileRects(int tiles, const QSize &area)
{
    QList<QRect> rects;
    if (tiles <= 0)
        return rects;
    const Grid grid = gridFor(tiles);
    const QSizeF c = cell(tiles, area);
    // Flooring keeps every tile inside the area, and qMax turns an area too small for its gaps
    // into zero-sized tiles rather than negative ones.
    const int w = qMax(0, int(std::floor(c.width())));
    const int h = qMax(0, int(std::floor(c.height())));
    for (int i = 0; i < tiles; ++i) {
        const int row = i / grid.columns;
        const int column = i % grid.columns;
        rects.append(QRect(kGap + column * (w + kGap), kGap + row * (h + kGap), w, h));
    }
    return rects;
}

bool showsOwnVideo(const View &view, bool localRendererReady)
{
    return view.video && view.camOn && view.hasCamera && localRendererReady;
}

bool showsMemberVideo(bool video, bool rendererReady, bool hasVideo, bool closed)
{
    return video && rendererReady && hasVideo && !closed;
}

QString memberCaption(bool connected, bool video)
{
    if (!connected)
        return QStringLiteral("Connecting...");
    return video ? QStringLiteral("No camera") : QString();
}

} // namespace group_call_page
