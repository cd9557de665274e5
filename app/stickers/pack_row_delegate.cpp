/*
 * Lays out, paints and hit-tests the rows of community sticker packs. rowLayout computes every
 * rectangle of a row from its rect, font, direction, the pack's "mine" and "edit" flags and its
 * busy state. paint, actionAt, helpEvent and accessibleParts all call rowLayout with the same
 * arguments, so painted buttons, clicks, tooltips and accessible parts line up. Busy state comes
 * from the callback given to setBusy, looked up by the pack's id as text. Covers are requested
 * from ImageLoader during paint; m_asked keeps one request per cover and size until the loader
 * calls back, which emits coverReady(id) so the owner can repaint that row.
 */
#include "stickers/pack_row_delegate.h"

#include "core/i18n.h"
#include "core/json_body.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/image_loader.h"
#include "widgets/spinner.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QPainter>
#include <QPainterPath>

namespace pack_row {

namespace {

// The leading square is the pack's cover.
constexpr RecordDelegate::Metrics kRow{.start = 10, .end = 10, .vertical = 8, .lead = 52, .gap = 12};
// Side of the square edit and delete hit areas; paint centres a 22-pixel icon inside each.
constexpr int kIconButton = 36;
constexpr int kAddHeight = 32;
constexpr int kSpinner = 22;

// True only for the JSON value true: a missing key, the string "true" or the number 1 all compare
// unequal and give false.
bool flag(const QJsonObject &pack, const char *key)
{
    return pack.value(QLatin1String(key)) == QJsonValue(true);
}

} // namespace

// Fills the English template with the "count" and "owner" values read as text; paint passes the
// filled string to i18n::tr.
QString lineOf(const QJsonObject &pack)
{
    return QStringLiteral("%1 stickers · by %2")
        .arg(json_body::asText(pack.value(QLatin1String("count"))), json_body::asText(pack.value(QLatin1String("owner"))));
}

// Places the buttons from the end side inward, growing end by each one's width, then gives the
// text what is left. Example, not busy with both flags: Add sits 10 from the end and, with a
// 40-pixel label, is 72 wide, so end becomes 86; delete fills 86 to 122 and edit 122 to 158. In a
// 400-wide row the text is then 400 - textStart - 158 - 8 wide.
Layout rowLayout(const QRect &row, const QFont &base, Qt::LayoutDirection direction, const QJsonObject &pack, bool busy)
{
    Layout l;
    l.nameFont = RecordDelegate::sized(base, 15, QFont::DemiBold);
    l.lineFont = RecordDelegate::sized(base, 13);
    l.buttonFont = RecordDelegate::sized(base, 14, QFont::DemiBold);
    // 52 + 2 × 8 = 68, the same height sizeHint reports.
    l.height = kRow.lead + 2 * kRow.vertical;
    const RecordDelegate::Edges edges(row, direction);
    l.cover = edges.fromStart(kRow.start, kRow.vertical, kRow.lead, kRow.lead);

    int end = kRow.end;
    // While busy the button rects stay default and empty, so actionAt finds no button and
    // accessibleParts lists none. The 22-pixel spinner sits 18 from the end, at (68 - 22) / 2 = 23
    // from the top, and end grows by 38 to keep the text clear of it.
    if (busy) {
        l.spinner = edges.fromEnd(end + 8, (l.height - kSpinner) / 2, kSpinner, kSpinner);
        end += kSpinner + 16;
    } else {
        // Measured on the translated label plus 32 of padding, so the pill fits the label in any
        // language.
        const int addWidth = QFontMetrics(l.buttonFont).horizontalAdvance(i18n::tr(QStringLiteral("Add"))) + 32;
        l.add = edges.fromEnd(end, (l.height - kAddHeight) / 2, addWidth, kAddHeight);
        end += addWidth + 4;
        // Delete is placed before edit, so it sits next to Add and edit lies further from the end.
        if (flag(pack, "mine")) {
            l.del = edges.fromEnd(end, (l.height - kIconButton) / 2, kIconButton, kIconButton);
            end += kIconButton;
        }
        if (flag(pack, "edit")) {
            l.edit = edges.fromEnd(end, (l.height - kIconButton) / 2, kIconButton, kIconButton);
            end += kIconButton;
        }
    }
    const int textStart = kRow.textStart();
    // Clamped at zero, so a very narrow row gets empty text rects instead of negative widths.
    const int textWidth = std::max(0, row.width() - textStart - end - 8);
    const int nameHeight = QFontMetrics(l.nameFont).height() + 1;
    const int lineHeight = QFontMetrics(l.lineFont).height();
    // Centres the name and the line with a 2-pixel gap between them. With a name height of 21 and
    // a line height of 17, top = (68 - 21 - 2 - 17) / 2 = 14.
    const int top = (l.height - nameHeight - 2 - lineHeight) / 2;
    l.name = edges.fromStart(textStart, top, textWidth, nameHeight);
    l.line = edges.fromStart(textStart, top + nameHeight + 2, textWidth, lineHeight);
    return l;
}

// Builds the layout again for each query, so the answer matches what paint drew. The button rects
// never overlap, and an empty rect contains no point, so a busy row always yields None.
Action actionAt(const QRect &rowRect, const QFont &base, Qt::LayoutDirection direction, const QJsonObject &pack,
                bool busy, QPoint pos)
{
    const Layout l = rowLayout(rowRect, base, direction, pack, busy);
    if (l.add.contains(pos))
        return Action::Add;
    if (l.del.contains(pos))
        return Action::Delete;
    if (l.edit.contains(pos))
        return Action::Edit;
    return Action::None;
}

Delegate::Delegate(QObject *parent) : RecordDelegate(parent) {}

// False when no callback was set.
bool Delegate::isBusy(const QJsonObject &pack) const
{
    return m_busy && m_busy(json_body::idText(pack.value(QLatin1String("id"))));
}

// Handles tooltip events only; other events and invalid indexes go to the base delegate. Over the
// edit button it shows "Edit pack". Anywhere else it hides any shown tooltip and ignores the
// event, but still returns true so the base delegate shows none of its own.
bool Delegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                         const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return RecordDelegate::helpEvent(event, view, option, index);
    const QJsonObject pack = recordOf(index);
    if (actionAt(option.rect, option.font, option.direction, pack, isBusy(pack), event->pos()) == Action::Edit) {
        QToolTip::showText(event->globalPos(), i18n::tr(QStringLiteral("Edit pack")), view);
        return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

// Parts are listed edit, delete, Add: from the start side toward the end, in the order rowLayout
// places them.
QList<RecordDelegate::Part> Delegate::accessibleParts(const QStyleOptionViewItem &option,
                                                      const QModelIndex &index) const
{
    const QJsonObject pack = recordOf(index);
    // Where a click finds them (actionAt), so a press does what the click does.
    const Layout l = rowLayout(option.rect, option.font, option.direction, pack, isBusy(pack));
    QList<Part> parts;
    if (!l.edit.isEmpty())
        parts.append({i18n::tr(QStringLiteral("Edit pack")), l.edit});
    if (!l.del.isEmpty())
        parts.append({i18n::tr(QStringLiteral("Delete")), l.del});
    if (!l.add.isEmpty())
        parts.append({i18n::tr(QStringLiteral("Add")), l.add});
    return parts;
}

// Fixed height, matching rowLayout's height; the width follows the view.
QSize Delegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRow.lead + 2 * kRow.vertical};
}

// Clips to a square with corners of radius 8 over a faint theme-dependent shade. A cached image is
// fitted and centred; a cover the loader marked failed gets a 28-pixel broken-image icon;
// otherwise one load is started. The request asks for the cover side in device pixels, so 52 at a
// pixel ratio of 2 asks for 104 × 104.
void Delegate::paintCover(QPainter *painter, const QRect &rect, const QJsonObject &pack, qreal dpr) const
{
    const auto &t = theme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect), 8, 8);
    painter->setClipPath(clip);
    painter->fillRect(rect, t.dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 12));
    const QString cover = json_body::asText(pack.value(QLatin1String("cover")));
    // A null cover is the empty square; a cover that cannot load shows the broken image.
    if (!cover.isEmpty() && cover != QLatin1String("null")) {
        const ImageRequest request{cover, QSize(kRow.lead, kRow.lead) * dpr, Qt::KeepAspectRatio};
        if (const auto image = ImageLoader::instance()->cached(request)) {
            // Example: a 104 × 80 image at ratio 2 is 52 × 40 logical pixels. It still fits the 52
            // × 52 square, so it is drawn 6 pixels down.
            QSizeF shown = QSizeF(image->size()) / dpr;
            shown = shown.scaled(QSizeF(rect.size()), Qt::KeepAspectRatio);
            const QRectF target(QPointF(rect.x() + (rect.width() - shown.width()) / 2,
                                        rect.y() + (rect.height() - shown.height()) / 2),
                                shown);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, *image);
        } else if (ImageLoader::instance()->state(cover) == ImageLoader::State::Failed) {
            const int side = 28;
            painter->drawPixmap(QRect(rect.center().x() - side / 2 + 1, rect.center().y() - side / 2 + 1, side, side),
                                tk::iconPixmap(QStringLiteral("broken_image"), t.secondaryText, side, dpr));
        } else {
            // Keyed by address and requested width, so a change of pixel ratio asks again for the
            // new size.
            const QString asked = request.key + QLatin1Char(' ') + QString::number(request.size.width());
            if (!m_asked.contains(asked)) {
                m_asked.insert(asked);
                const QString id = json_body::idText(pack.value(QLatin1String("id")));
                // paint is const, but the loader needs a receiver object and the callback must
                // emit a signal and edit m_asked.
                auto *self = const_cast<Delegate *>(this);
                // The delivered image is ignored: removing the key lets a later paint ask again if
                // the cache still misses, and coverReady tells the owner to repaint that pack's
                // row.
                ImageLoader::instance()->load(request, self, [self, asked, id](const QImage &) {
                    self->m_asked.remove(asked);
                    emit self->coverReady(id);
                });
            }
        }
    }
    painter->restore();
}

// Order: selection state, cover, name, count line, then either the spinner or the buttons, then
// the divider over the bottom pixel.
void Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &t = theme();
    const QJsonObject pack = recordOf(index);
    const bool busy = isBusy(pack);
    const Layout l = rowLayout(option.rect, option.font, option.direction, pack, busy);
    paintState(painter, option, option.rect);
    const qreal dpr = pixelRatio(painter);
    paintCover(painter, l.cover, pack, dpr);
    drawLine(painter, l.name, json_body::asText(pack.value(QLatin1String("name"))), l.nameFont, t.text, Side::Start,
             option.direction);
    drawLine(painter, l.line, i18n::tr(lineOf(pack)), l.lineFont, t.secondaryText, Side::Start, option.direction);

    if (busy) {
        // m_turn is set from outside through setTurn; the delegate does not advance it.
        paintSpinner(painter, QRectF(l.spinner), t.scheme.primary, m_turn);
    } else {
        const int icon = 22;
        const auto paintIcon = [&](const QRect &r, const QString &name) {
            if (r.isEmpty())
                return;
            // The 22-pixel icon is centred in its 36-pixel button; empty rects draw nothing, so
            // missing flags leave no icon.
            painter->drawPixmap(QRect(r.center().x() - icon / 2 + 1, r.center().y() - icon / 2 + 1, icon, icon),
                                tk::iconPixmap(name, t.icon, icon, dpr));
        };
        paintIcon(l.edit, QStringLiteral("edit"));
        paintIcon(l.del, QStringLiteral("delete"));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(t.filledButton);
        // Pill shape: the corner radius is half the 32-pixel height, 16.
        painter->drawRoundedRect(QRectF(l.add), l.add.height() / 2.0, l.add.height() / 2.0);
        painter->restore();
        drawLine(painter, l.add, i18n::tr(QStringLiteral("Add")), l.buttonFont, t.onFilledButton, Side::Centre,
                 option.direction);
    }
    // Rows are set apart by a divider, not below the last one.
    if (index.row() + 1 < index.model()->rowCount()) {
        // The divider starts at the text column, so it runs under the text and not under the
        // cover, 1 pixel high on the row's last line.
        const QRect divider = fromStart(option.rect, option.direction, kRow.textStart(),
                                        option.rect.height() - 1, option.rect.width() - kRow.textStart(), 1);
        painter->fillRect(divider, t.divider);
    }
}

} // namespace pack_row
