/*
 * A wrapping icon-mode list of square cells holding glyphs, images or an add button. CellModel
 * holds the Cell list and reports changed rows. CellDelegate paints each cell: with a custom
 * painter when one is set, else as an icon with a label, an image (animated for .gif files when a
 * GifAnimations is set, else a cached still) or a glyph from GlyphCache. CellGrid sizes the cells
 * from its width and turns taps, Enter or Space, long presses and the menu key into tapped and
 * longPressed. The thumbnail and glyph caches signal readiness, which repaints the affected rows
 * or the viewport.
 */
#include "widgets/cell_grid.h"

#include "widgets/gif_animations.h"

#include "core/i18n.h"
#include "widgets/glyph_cache.h"
#include "widgets/rounded_tile.h"
#include "widgets/record_list_accessible.h"
#include "widgets/sticker_thumbs.h"

#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMetaMethod>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <cmath>

// --- model ---------------------------------------------------------------------------

void CellModel::setCells(QList<Cell> cells)
{
    // A full reset, so views lose their current index; updateCells avoids this while the count
    // stays the same.
    beginResetModel();
    m_cells = std::move(cells);
    endResetModel();
}

void CellModel::updateCells(QList<Cell> cells)
{
    // A different count cannot be matched row to row, so it falls back to a reset. Otherwise only
    // the rows whose cell differs emit dataChanged, one row at a time.
    if (cells.size() != m_cells.size()) {
        setCells(std::move(cells));
        return;
    }
    for (int i = 0; i < cells.size(); ++i) {
        if (cells[i] == m_cells[i])
            continue;
        m_cells[i] = std::move(cells[i]);
        const QModelIndex at = index(i);
        emit dataChanged(at, at);
    }
}

void CellModel::imageReady(const QString &path)
{
    // Every row showing that path is refreshed, for the image role only.
    for (int i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i].imagePath == path) {
            const QModelIndex at = index(i);
            emit dataChanged(at, at, {ImageRole});
        }
    }
}

bool CellGrid::answersLongPress() const
{
    // A long press is handled only while something is connected to longPressed.
    return isSignalConnected(QMetaMethod::fromSignal(&CellGrid::longPressed));
}

QString stickerName(int number, const QString &pack)
{
    // A blank pack name is left out. The already formatted text goes to i18n::tr: 3 and " Cats "
    // give "Sticker 3 of Cats".
    return pack.trimmed().isEmpty() ? i18n::tr(QStringLiteral("Sticker %1").arg(number))
                                    : i18n::tr(QStringLiteral("Sticker %1 of %2").arg(number).arg(pack.trimmed()));
}

int CellModel::rowCount(const QModelIndex &parent) const
{
    // A flat list, so only the invalid root has rows.
    return parent.isValid() ? 0 : int(m_cells.size());
}

QVariant CellModel::data(const QModelIndex &index, int role) const
{
    const Cell *c = cellAt(index.row());
    if (!c)
        return {};
    switch (role) {
    case Qt::DisplayRole: return c->glyph;
    case Qt::AccessibleTextRole:
        // The accessible text falls back from accessibleName to the translated label, then to the
        // glyph.
        return c->accessibleName.isEmpty() ? (c->label.isEmpty() ? c->glyph : i18n::tr(c->label))
                                           : c->accessibleName;
    case Qt::ToolTipRole: return c->accessibleName;
    case KeyRole: return c->key;
    case GlyphRole: return c->glyph;
    case ImageRole: return c->imagePath;
    case IconRole: return c->iconName;
    case LabelRole: return c->label;
    default: return {};
    }
}

// --- delegate --------------------------------------------------------------------------

class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(const CellGrid::Look &look, QObject *parent) : QStyledItemDelegate(parent), m_look(look) {}

    // The cell side in pixels, set by relayout; it is 40 until the first layout.
    int cell = 40;
    CellGrid::CellPainter painter;
    QPointer<GifAnimations> animations;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(cell, cell);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &theme = tk::currentTheme();
        // The cell is centred in its grid slot, which is the cell plus the spacing.
        const QRect r = QRect(option.rect.topLeft(), QSize(cell, cell))
                            .translated((option.rect.width() - cell) / 2, (option.rect.height() - cell) / 2);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool hovered = option.state & QStyle::State_MouseOver;
        // The focus ring only for keyboard users: a click makes the cell current as well.
        const bool focused = (option.state & QStyle::State_HasFocus) && keyboardFocus;
        const QString icon = index.data(CellModel::IconRole).toString();
        const QString image = index.data(CellModel::ImageRole).toString();
        const auto *model = qobject_cast<const CellModel *>(index.model());
        // When a custom painter is set and the model is a CellModel, the painter draws the cell
        // and the other branches are skipped.
        const Cell *own = painter && model ? model->cellAt(index.row()) : nullptr;
        if (own) {
            p->save();
            painter(p, r, *own, p->device()->devicePixelRatioF());
            p->restore();
        } else if (!icon.isEmpty()) {
            // The add cell: icon above a small grey label on the input fill.
            rounded_tile::paint(p, r, {.fill = theme.inputFill, .radius = 10, .inset = 1});
            const QString label = i18n::tr(index.data(CellModel::LabelRole).toString());
            // The icon is at most 28 px or half the cell, and the icon and label are centred
            // together vertically.
            const int iconPx = qMin(28, r.height() / 2);
            QFont f = option.font;
            f.setPixelSize(10);
            const int textH = label.isEmpty() ? 0 : QFontMetrics(f).height();
            const int top = r.top() + (r.height() - iconPx - textH) / 2;
            const QPixmap pm =
                tk::iconPixmap(icon, QColor(0xFF0E7A55), iconPx, p->device()->devicePixelRatioF());
            p->drawPixmap(QRect(r.left() + (r.width() - iconPx) / 2, top, iconPx, iconPx), pm);
            if (!label.isEmpty()) {
                p->setFont(f);
                p->setPen(QColor(0xFF7A8B94));
                p->drawText(QRect(r.left() + 2, top + iconPx, r.width() - 4, textH), Qt::AlignCenter,
                            QFontMetrics(f).elidedText(label, Qt::ElideRight, r.width() - 4));
            }
        } else if (!image.isEmpty()) {
            // Images are requested in device pixels: a 40 px cell at ratio 2 asks for 80 px.
            const int side = qRound(cell * p->device()->devicePixelRatioF());
            QImage img;
            if (animations && image.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
                img = animations->frame(image, QSize(side, side));
                // Decoding starts only when animations reports this file and size as not yet asked
                // for; until a frame exists, the still below is drawn.
                if (!animations->asked(image, QSize(side, side)))
                    animations->decodeFile(image, QSize(side, side));
            }
            // The still stands in until the frames are decoded.
            if (img.isNull())
                img = StickerThumbs::instance()->get(image, side);
            if (!img.isNull()) {
                // The image is scaled to fit inside the cell keeping its aspect, centred, and
                // clipped to the look's rounded corners.
                QSizeF shown = QSizeF(img.size()).scaled(QSizeF(r.size()), Qt::KeepAspectRatio);
                const QRectF target(r.left() + (r.width() - shown.width()) / 2,
                                    r.top() + (r.height() - shown.height()) / 2, shown.width(),
                                    shown.height());
                QPainterPath round;
                round.addRoundedRect(target, m_look.imageRadius, m_look.imageRadius);
                p->setClipPath(round);
                p->setRenderHint(QPainter::SmoothPixmapTransform);
                p->drawImage(target, img);
                p->setClipping(false);
            } else {
                QColor shade = theme.text;
                shade.setAlphaF(0.06);
                rounded_tile::paint(p, r, {.fill = shade, .radius = qreal(m_look.imageRadius)});
                // A faint tile stands in while the thumbnail loads; the image icon marks a
                // thumbnail that failed.
                if (StickerThumbs::instance()->failed(image, side)) {
                    const int iconPx = qMin(24, r.height() / 2);
                    p->drawPixmap(
                        QRect(r.center().x() - iconPx / 2, r.center().y() - iconPx / 2, iconPx, iconPx),
                        tk::iconPixmap(QStringLiteral("image"), theme.secondaryText, iconPx));
                }
            }
        } else {
            const QString glyph = index.data(CellModel::GlyphRole).toString();
            if (hovered) {
                QColor shade = theme.text;
                shade.setAlphaF(0.08);
                p->setPen(Qt::NoPen);
                p->setBrush(shade);
                p->drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), 8, 8);
            }
            // Not drawn yet: the cell stays empty for a turn or two (see GlyphCache).
            const QPixmap pm =
                GlyphCache::instance()->get(glyph, glyphLook(p->device()->devicePixelRatioF()));
            if (!pm.isNull()) {
                const QSizeF logical = QSizeF(pm.size()) / pm.devicePixelRatio();
                p->drawPixmap(QPointF(r.left() + (r.width() - logical.width()) / 2.0,
                                      r.top() + (r.height() - logical.height()) / 2.0),
                              pm);
            }
        }
        if (focused) {
            QPen pen(theme.scheme.primary, 2);
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
        }
        p->restore();
    }

    // Set by key presses and by focus that did not come from the mouse, cleared on each mouse
    // press, so clicks never show the ring.
    bool keyboardFocus = false;

    GlyphCache::Look glyphLook(qreal dpr) const
    {
        // Used both for the prefetch in setCells and for painting, coloured with the current
        // theme's text colour.
        return GlyphCache::Look{m_look.glyphPx, m_look.emojiFont, tk::currentTheme().text, dpr};
    }

private:
    CellGrid::Look m_look;
};

// --- view --------------------------------------------------------------------------------

CellGrid::CellGrid(Look look, QWidget *parent)
    : QListView(parent), m_look(look), m_model(new CellModel(this)), m_delegate(new CellDelegate(look, this))
{
    record_list_accessible::install(); // a list of cells, each pressed as a tap
    setModel(m_model);
    setItemDelegate(m_delegate);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The viewport gives up the half spacing that each grid step adds around its cell, so the
    // outer edge stays at the margin: margin 8 and spacing 4 give 6 px.
    const int outer = qMax(0, m_look.margin - m_look.spacing / 2);
    setViewportMargins(outer, outer, outer, outer);
    applyBackground();
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, this, [this] {
        applyBackground();
        viewport()->update();
    });
    // A thumbnail that finishes loading refreshes only the rows that show it.
    connect(StickerThumbs::instance(), &StickerThumbs::ready, this,
            [this](const QString &path) { m_model->imageReady(path); });
    connect(GlyphCache::instance(), &GlyphCache::ready, viewport(), [this] { viewport()->update(); });

    // A hold or a right click on a cell; the tap after a hold is not a tap.
    tk::onLongPress(viewport(), [this](QPoint globalPos) {
        // The global point is mapped into the viewport to find the cell; a press on an empty spot
        // emits nothing.
        const QModelIndex at = indexAt(viewport()->mapFromGlobal(globalPos));
        if (const Cell *c = m_model->cellAt(at.row()))
            emit longPressed(*c, globalPos);
    });
    tk::onTap(viewport(), [this] {
        // The tap uses the position saved at the mouse press in viewportEvent.
        const QModelIndex at = indexAt(m_pressPos);
        if (const Cell *c = m_model->cellAt(at.row())) {
            const Cell copy = *c; // the handler may replace the cells
            emit tapped(copy);
        }
    });
}

void CellGrid::applyBackground()
{
    // An invalid look background means the theme's card colour; both the view and the viewport are
    // filled with it.
    const QColor bg = m_look.background.isValid() ? m_look.background : tk::currentTheme().card;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, bg);
    pal.setColor(QPalette::Window, bg);
    setPalette(pal);
    setAutoFillBackground(true);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

void CellGrid::setCells(QList<Cell> cells)
{
    // The visible cells ask for their glyphs as they paint; the rest are drawn ahead.
    QStringList glyphs;
    for (const auto &c : cells) {
        if (!c.glyph.isEmpty())
            glyphs << c.glyph;
    }
    if (!glyphs.isEmpty())
        GlyphCache::instance()->prefetch(glyphs, m_delegate->glyphLook(devicePixelRatioF()));
    m_model->setCells(std::move(cells));
    // A new list makes the first cell current, so keys start from it; an empty list leaves no
    // current cell.
    if (m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0));
}

void CellGrid::updateCells(QList<Cell> cells)
{
    // The current row and scroll offset are kept across an update that may reset the model.
    const int row = currentIndex().row();
    const int top = verticalScrollBar()->value();
    m_model->updateCells(std::move(cells));
    const int count = m_model->rowCount();
    // A row that is out of range or lost is clamped: row 12 with 10 cells becomes 9, and no row
    // becomes 0.
    if (count > 0 && (row < 0 || row >= count || !currentIndex().isValid()))
        setCurrentIndex(m_model->index(std::clamp(row, 0, count - 1)));
    verticalScrollBar()->setValue(top);
}

void CellGrid::setCellPainter(CellPainter painter)
{
    m_delegate->painter = std::move(painter);
    viewport()->update();
}

QRect CellGrid::cellRect(int row) const
{
    return visualRect(m_model->index(row));
}

void CellGrid::relayout()
{
    // Each grid step is a cell plus the spacing, the cell centred in it: half the spacing
    // on each side, so the viewport margins give up that half to keep the outer margin.
    // With a scroll bar shown as needed, the list lays the cells out in the width left once
    // the bar shows, whether it shows or not: the columns are made for that width, or the
    // last one wraps.
    int avail = viewport()->width();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        avail = std::min(avail, maximumViewportSize().width() -
                                    style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar()));
    if (avail <= 0)
        return;
    const int spacing = m_look.spacing;
    int columns = m_look.columns;
    // Without a fixed column count, enough columns are used that no cell exceeds maxCell: avail
    // 300, maxCell 48 and spacing 4 give ceil(300 / 52) = 6 columns.
    if (columns <= 0)
        columns = qMax(1, int(std::ceil(double(avail) / double(m_look.maxCell + spacing))));
    // The cells share the width; a rounding remainder stays at the end of each row.
    const int cell = qMax(1, (avail - columns * spacing) / columns);
    // An unchanged size returns early, so repeated resizes do not lay the items out again.
    if (cell == m_cell && gridSize().width() == cell + spacing)
        return;
    m_cell = cell;
    m_delegate->cell = cell;
    setGridSize(QSize(cell + spacing, cell + spacing));
    doItemsLayout();
}

void CellGrid::setAnimations(GifAnimations *animations)
{
    m_delegate->animations = animations;
    if (!animations)
        return;
    // Each new frame repaints the viewport, and the animations run only while the grid is visible.
    connect(animations, &GifAnimations::changed, viewport(), qOverload<>(&QWidget::update));
    animations->setRunning(isVisible());
}

void CellGrid::hideEvent(QHideEvent *event)
{
    QListView::hideEvent(event);
    if (m_delegate->animations)
        m_delegate->animations->setRunning(false);
}

void CellGrid::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    if (m_delegate->animations)
        m_delegate->animations->setRunning(true);
    relayout(); // a grid that was hidden while its parent took its size
}

void CellGrid::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    relayout();
}

void CellGrid::keyPressEvent(QKeyEvent *event)
{
    // Any key counts as keyboard use, so the focus ring shows from now on.
    m_delegate->keyboardFocus = true;
    const Cell *c = m_model->cellAt(currentIndex().row());
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (c) {
            // Copied because the handler may replace the cells.
            const Cell copy = *c;
            emit tapped(copy);
            return;
        }
        break;
    case Qt::Key_Menu:
        if (c) {
            // Fires longPressed at the current cell's centre, as a long press on that cell would.
            emit longPressed(*c, viewport()->mapToGlobal(visualRect(currentIndex()).center()));
            return;
        }
        break;
    default: break;
    }
    // Arrows and other keys move the current cell as the list view does; Enter, Space and the menu
    // key with no current cell end up here too.
    QListView::keyPressEvent(event);
}

bool CellGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // Each press records its position for the tap and hides the focus ring until keys are used
        // again.
        m_pressPos = static_cast<QMouseEvent *>(event)->position().toPoint();
        m_delegate->keyboardFocus = false;
    }
    return QListView::viewportEvent(event);
}

void CellGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu key (or Shift+F10) while the grid has the focus: the current cell.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (const Cell *c = m_model->cellAt(currentIndex().row()))
            emit longPressed(*c, viewport()->mapToGlobal(visualRect(currentIndex()).center()));
        // The event is accepted even with no current cell, so it does not reach the parent.
        event->accept();
        return;
    }
    QListView::contextMenuEvent(event);
}

void CellGrid::focusInEvent(QFocusEvent *event)
{
    // Focus by Tab or any other non-mouse reason shows the ring at once.
    if (event->reason() != Qt::MouseFocusReason)
        m_delegate->keyboardFocus = true;
    QListView::focusInEvent(event);
}
