/*
 * A QListView for record models that can lay out rows in two ways. With uniform rows, QListView
 * does the layout and this class only adds a bottom space to the scroll range. Otherwise it keeps
 * its own layout: m_heights holds each row's delegate height at m_measuredWidth, and m_tops holds
 * the running tops plus one last entry for the total. Geometry, hit testing, scrolling, cursor
 * moves, selection and painting are overridden to use them. Inserts, removals and data changes
 * patch those arrays in place while they match the current width and row count; otherwise a full
 * remeasure is scheduled. Clicks, Enter, long presses and the menu key become rowClicked,
 * rowActivated and rowLongPressed.
 */
#include "widgets/record_list_view.h"

#include "widgets/record_list_accessible.h"
#include "widgets/record_model.h"

#include "toolkit/helpers.h"

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

RecordListView::RecordListView(QWidget *parent, bool uniformRows) : QListView(parent)
{
    setUniformItemSizes(uniformRows);
    // Rows of differing heights use the layout kept in m_heights and m_tops; uniform rows leave
    // the layout to QListView.
    m_ownLayout = !uniformRows;
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // The page shows through: rows paint their own surfaces from the theme.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    // Registers the accessibility factory, so a screen reader sees rows as list items with
    // actions.
    record_list_accessible::install();

    // A release that ends a long press arrives as a click as well; m_longPressed swallows it.
    // m_pressPos is the press position saved by mousePressEvent.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (m_longPressed || !index.isValid())
            return;
        emit rowClicked(index, m_pressPos);
        if (m_activatesOnClick)
            emit rowActivated(index);
    });
    tk::onLongPress(viewport(), [this](QPoint globalPos) {
        const QModelIndex index = indexAt(viewport()->mapFromGlobal(globalPos));
        // A list that answers no long press takes a long hold as the click it is.
        if (!index.isValid() || !answersLongPress())
            return;
        m_longPressed = true; // the release that follows is no click
        setCurrentIndex(index);
        emit rowLongPressed(index, globalPos);
    });
}

// Does the same as a mouse click, for callers without one, such as a screen reader pressing a part
// at its centre. Unlike the click handler it does not look at m_longPressed.
void RecordListView::clickRow(const QModelIndex &index, QPoint pos)
{
    if (!index.isValid())
        return;
    emit rowClicked(index, pos);
    if (m_activatesOnClick)
        emit rowActivated(index);
}

bool RecordListView::answersLongPress() const
{
    // True only while some receiver is connected to rowLongPressed. Holds, accessibility and the
    // menu key all check this first.
    return isSignalConnected(QMetaMethod::fromSignal(&RecordListView::rowLongPressed));
}

QStyleOptionViewItem RecordListView::rowOptionFor(const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return option;
}

void RecordListView::setRecords(QAbstractItemModel *model, ScrollKeeper::Edge edge)
{
    new ScrollKeeper(this, model, edge);
}

RecordModel *RecordListView::sourceModel() const
{
    QAbstractItemModel *m = model();
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(m))
        m = proxy->sourceModel();
    return qobject_cast<RecordModel *>(m);
}

// Without a RecordModel at the bottom of the proxy chain, rows are scanned by their KeyRole.
// Otherwise the source index is mapped up the chain. For a sort proxy over a filter proxy over the
// RecordModel, the list becomes [filter, sort] and is mapped in that order. A row the filter hides
// comes out invalid.
QModelIndex RecordListView::indexOfKey(const QString &key) const
{
    RecordModel *source = sourceModel();
    if (!source) {
        // A model of its own answers KeyRole row by row.
        QAbstractItemModel *m = model();
        const int rows = m ? m->rowCount(rootIndex()) : 0;
        for (int row = 0; row < rows; ++row) {
            const QModelIndex at = m->index(row, modelColumn(), rootIndex());
            if (at.data(RecordModel::KeyRole).toString() == key)
                return at;
        }
        return {};
    }
    QModelIndex index = source->indexOf(key);
    // Map up through each proxy, outermost last.
    QList<QAbstractProxyModel *> proxies;
    for (QAbstractItemModel *m = model(); auto *proxy = qobject_cast<QAbstractProxyModel *>(m);
         m = proxy->sourceModel())
        proxies.prepend(proxy);
    for (auto *proxy : proxies)
        index = proxy->mapFromSource(index);
    return index;
}

QRect RecordListView::rowRect(const QString &key) const
{
    const QModelIndex index = indexOfKey(key);
    return index.isValid() ? visualRect(index) : QRect();
}

// The key of each top-level row in view order. A row without a key gives an empty string.
QStringList RecordListView::shownKeys() const
{
    QStringList keys;
    if (!model())
        return keys;
    const int rows = model()->rowCount();
    keys.reserve(rows);
    for (int i = 0; i < rows; ++i)
        keys.append(model()->index(i, 0).data(RecordModel::KeyRole).toString());
    return keys;
}

QSize RecordListView::sizeHint() const
{
    QSize hint = QListView::sizeHint();
    // A positive m_preferredHeight overrides only the height; the width stays QListView's.
    if (m_preferredHeight > 0)
        hint.setHeight(m_preferredHeight);
    return hint;
}

void RecordListView::focusInEvent(QFocusEvent *event)
{
    // Any focus except a mouse click sets m_focusVisible; a click clears it again in
    // mousePressEvent.
    if (event->reason() != Qt::MouseFocusReason)
        m_focusVisible = true;
    QListView::focusInEvent(event);
}

void RecordListView::keyPressEvent(QKeyEvent *event)
{
    // The first key after a mouse press sets m_focusVisible again and repaints the viewport.
    if (!m_focusVisible) {
        m_focusVisible = true;
        viewport()->update();
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Keypad Enter carries KeypadModifier, so it is accepted alongside a bare key. Any other
        // modifier, and any row that is not valid, falls through to QListView.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            if (currentIndex().isValid()) {
                emit rowActivated(currentIndex());
                event->accept();
                return;
            }
        }
        break;
    default: break;
    }
    QListView::keyPressEvent(event);
}

QPoint RecordListView::menuPointOf(const QModelIndex &index) const
{
    // Record list rows open their menu from the centre of their visual rect. Accessibility and the
    // menu key both ask this.
    return visualRect(index).center();
}

void RecordListView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu key: the current row, as a long press would.
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid()) {
        emit rowLongPressed(currentIndex(), viewport()->mapToGlobal(menuPointOf(currentIndex())));
        event->accept();
        return;
    }
    QListView::contextMenuEvent(event);
}

void RecordListView::mousePressEvent(QMouseEvent *event)
{
    // Each new press starts clean. The earlier long press no longer blocks the click of this one.
    m_longPressed = false;
    m_pressPos = event->position().toPoint();
    m_focusVisible = false;
    QListView::mousePressEvent(event);
}

void RecordListView::setBottomSpace(int pixels)
{
    // A negative space is treated as none.
    m_bottomSpace = std::max(0, pixels);
    updateGeometries();
}

void RecordListView::updateGeometries()
{
    QScrollBar *bar = verticalScrollBar();
    if (!m_ownLayout) {
        // With no bottom space or no rows, QListView's own ranges are used unchanged.
        if (m_bottomSpace == 0 || !model() || model()->rowCount(rootIndex()) == 0) {
            QListView::updateGeometries();
            return;
        }
        // QListView lays the bars out at once for a range without the bottom space: rows
        // that fit hid the bar there, and the wider range below showed it again a moment
        // later, which narrowed the viewport and laid the rows out again, without end. One
        // range here, that the bar's presence does not change (the rows are of one height).
        bar->setPageStep(viewport()->height());
        // For content 900 pixels high with 100 of bottom space in a 600-pixel viewport, the range
        // is 0 to 400.
        bar->setRange(0, std::max(0, contentsSize().height() + m_bottomSpace - viewport()->height()));
        resizeContents(viewport()->width(), contentsSize().height());
        horizontalScrollBar()->setRange(0, 0);
        QAbstractItemView::updateGeometries();
        return;
    }
    const int height = contentHeight();
    // An empty list gets no bottom space, so it never scrolls.
    const int extra = height > 0 ? m_bottomSpace : 0;
    bar->setPageStep(viewport()->height());
    // With rows totalling 300 pixels, 100 of bottom space and a 600-pixel viewport, std::max gives
    // a range of 0 to 0.
    bar->setRange(0, std::max(0, height + extra - viewport()->height()));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void RecordListView::scrollContentsBy(int dx, int dy)
{
    if (!m_ownLayout) {
        QListView::scrollContentsBy(dx, dy);
        return;
    }
    // QListView moves the viewport only by the rows of its own layout, which is empty
    // here: it would leave the old pixels in place. The rows lie over what the page draws
    // beneath them (a wallpaper), so the viewport is drawn again whole rather than
    // shifted, which also leaves no region queued for a repaint at its old place.
    if (dx != 0 || dy != 0)
        viewport()->update();
}

void RecordListView::paintEvent(QPaintEvent *event)
{
    // A frame never shows rows where they stood before a change: a layout still pending
    // (it waits for a timer) is done first.
    executeDelayedItemsLayout();
    if (m_ownLayout)
        paintRows(event);
    else
        QListView::paintEvent(event);
}

// ---- Rows of their own heights ------------------------------------------------------

int RecordListView::rowCount() const
{
    // Rows under the root index, the same rows the own layout measures.
    return model() ? model()->rowCount(rootIndex()) : 0;
}

bool RecordListView::measuredForNow() const
{
    // Heights are current only for the width they were measured at and the current number of rows.
    // A resize or an unpatched model change makes them stale.
    return m_measuredWidth == viewport()->width() && int(m_heights.size()) == rowCount();
}

QStyleOptionViewItem RecordListView::rowOption() const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Delegates get the width with a height of 0; the height they return is what the row takes.
    option.rect = QRect(0, 0, viewport()->width(), 0);
    return option;
}

int RecordListView::measureRow(int row, const QStyleOptionViewItem &option) const
{
    const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
    QAbstractItemDelegate *delegate = itemDelegateForIndex(index);
    // A row without a delegate, or one that reports a negative height, takes 0 pixels.
    return delegate ? std::max(0, delegate->sizeHint(option, index).height()) : 0;
}

// Recomputes the tops from row first onward; the tops above it must already be right. With heights
// [40, 60, 30], placeFrom(1) keeps top 0, then writes 40, 100, and a total of 130.
void RecordListView::placeFrom(int first)
{
    const int rows = int(m_heights.size());
    m_tops.resize(rows + 1);
    first = std::clamp(first, 0, rows);
    int y = first == 0 ? 0 : m_tops[first - 1] + m_heights[first - 1];
    for (int row = first; row < rows; ++row) {
        m_tops[row] = y;
        y += m_heights[row];
    }
    m_tops[rows] = y;
}

// Remeasures every row at the current viewport width. This is the fallback whenever in-place
// patching cannot be trusted.
void RecordListView::measureAll()
{
    const int rows = rowCount();
    m_heights.assign(rows, 0);
    m_measuredWidth = viewport()->width();
    if (rows > 0) {
        const QStyleOptionViewItem option = rowOption();
        for (int row = 0; row < rows; ++row)
            m_heights[row] = measureRow(row, option);
    }
    placeFrom(0);
}

// Const queries such as visualRect and indexAt may come before a pending layout has run. The
// pending layout is executed first, and rows are remeasured only if the heights are still stale.
void RecordListView::ensureLaidOut() const
{
    auto *self = const_cast<RecordListView *>(this);
    self->executeDelayedItemsLayout();
    if (!measuredForNow()) {
        self->measureAll();
        self->updateGeometries();
    }
}

void RecordListView::doItemsLayout()
{
    if (!m_ownLayout) {
        QListView::doItemsLayout();
        return;
    }
    // Everything asks for this that the rows can't follow one by one: a reset, a new
    // order, another font or language.
    measureAll();
    QAbstractItemView::doItemsLayout();
}

int RecordListView::rowAtY(int y) const
{
    const int rows = int(m_heights.size());
    // Points above the first row or at or below the total height hit no row.
    if (rows == 0 || y < 0 || y >= m_tops[rows])
        return -1;
    // The last row whose top is at or above y.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.begin() + rows, y);
    // With tops [0, 40, 100, 130], y = 99 finds 100 at position 2 and returns row 1; y = 100
    // returns row 2.
    return int(it - m_tops.begin()) - 1;
}

QRect RecordListView::visualRect(const QModelIndex &index) const
{
    if (!m_ownLayout)
        return QListView::visualRect(index);
    // Only rows of this model directly under the root have a place in this layout.
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return {};
    ensureLaidOut();
    const int row = index.row();
    if (row < 0 || row >= int(m_heights.size()))
        return {};
    // Every row spans the full viewport width, and its y is its top minus the scroll offset.
    return {0, m_tops[row] - verticalOffset(), viewport()->width(), m_heights[row]};
}

QModelIndex RecordListView::indexAt(const QPoint &point) const
{
    if (!m_ownLayout)
        return QListView::indexAt(point);
    if (point.x() < 0 || point.x() >= viewport()->width())
        return {};
    ensureLaidOut();
    const int row = rowAtY(point.y() + verticalOffset());
    return row < 0 ? QModelIndex() : model()->index(row, modelColumn(), rootIndex());
}

void RecordListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!m_ownLayout) {
        QListView::scrollTo(index, hint);
        return;
    }
    // Rows outside the layout have an empty rect and are not scrolled to.
    const QRect rect = visualRect(index);
    if (rect.isEmpty())
        return;
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    int delta = 0;
    switch (hint) {
    case PositionAtTop: delta = rect.top(); break;
    // In a 600-pixel viewport, a row at top 550 that is 80 pixels high has bottom 629, so the bar
    // moves down 30.
    case PositionAtBottom: delta = rect.bottom() + 1 - height; break;
    case PositionAtCenter: delta = rect.center().y() - height / 2; break;
    case EnsureVisible:
        // A row taller than the view shows its top.
        if (rect.top() < 0 || rect.height() > height)
            delta = rect.top();
        else if (rect.bottom() >= height)
            delta = rect.bottom() + 1 - height;
        break;
    }
    if (delta != 0)
        bar->setValue(bar->value() + delta);
}

int RecordListView::horizontalOffset() const
{
    return m_ownLayout ? 0 : QListView::horizontalOffset();
}

int RecordListView::verticalOffset() const
{
    return m_ownLayout ? verticalScrollBar()->value() : QListView::verticalOffset();
}

QModelIndex RecordListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (!m_ownLayout)
        return QListView::moveCursor(cursorAction, modifiers);
    ensureLaidOut();
    const int rows = int(m_heights.size());
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current row, any move lands on the first row.
    if (!current.isValid())
        return model()->index(0, modelColumn(), rootIndex());
    const int row = current.row();
    const int page = viewport()->height();
    int next = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: next = row - 1; break;
    case MoveDown:
    case MoveNext: next = row + 1; break;
    case MoveHome: next = 0; break;
    case MoveEnd: next = rows - 1; break;
    case MovePageUp: {
        const int at = rowAtY(std::max(0, m_tops[row] - page));
        // From a row at top 1000 in a 600-pixel viewport, page up goes to the row at y 400. If
        // that is not above the current row, it goes one row up.
        next = at >= 0 && at < row ? at : row - 1;
        break;
    }
    case MovePageDown: {
        // The target is clamped to the last content pixel, so page down near the end reaches the
        // last row. When the found row is not below the current one, it moves one row down.
        const int at = rowAtY(std::min(contentHeight() - 1, m_tops[row] + page));
        next = at > row ? at : row + 1;
        break;
    }
    case MoveLeft:
    case MoveRight: break; // one column: nothing beside a row
    }
    next = std::clamp(next, 0, rows - 1);
    return model()->index(next, modelColumn(), rootIndex());
}

void RecordListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!m_ownLayout) {
        QListView::setSelection(rect, command);
        return;
    }
    if (!selectionModel())
        return;
    ensureLaidOut();
    const QRect area = rect.normalized();
    const int offset = verticalOffset();
    // The rect is in viewport coordinates and is shifted by the scroll offset. Every row from the
    // one at its top to the one at its bottom is selected.
    int first = rowAtY(std::max(0, area.top() + offset));
    int last = rowAtY(std::min(contentHeight() - 1, area.bottom() + offset));
    QItemSelection selection;
    if (first >= 0 && last >= first)
        selection.select(model()->index(first, modelColumn(), rootIndex()),
                         model()->index(last, modelColumn(), rootIndex()));
    // An empty selection is still passed on, so a clearing command still takes effect.
    selectionModel()->select(selection, command);
}

QRegion RecordListView::visualRegionForSelection(const QItemSelection &selection) const
{
    if (!m_ownLayout)
        return QListView::visualRegionForSelection(selection);
    QRegion region;
    const QRect shown = viewport()->rect();
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const QRect top = visualRect(model()->index(range.top(), modelColumn(), rootIndex()));
        const QRect bottom = visualRect(model()->index(range.bottom(), modelColumn(), rootIndex()));
        // Rows are full width and contiguous, so the union of a range's first and last rows covers
        // every row between them. It is then clipped to what the viewport shows.
        region += (top | bottom) & shown;
    }
    return region;
}

void RecordListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (!m_ownLayout) {
        QListView::rowsInserted(parent, start, end);
        return;
    }
    if (parent == rootIndex()) {
        const int count = end - start + 1;
        // Measured for the rows before the change: only the new ones are measured. Rows
        // measured at another width, or never laid out, are measured when they are.
        if (m_measuredWidth == viewport()->width() && int(m_heights.size()) + count == rowCount() &&
            start >= 0 && start <= int(m_heights.size())) {
            const QStyleOptionViewItem option = rowOption();
            std::vector<int> fresh(count);
            for (int i = 0; i < count; ++i)
                fresh[i] = measureRow(start + i, option);
            m_heights.insert(m_heights.begin() + start, fresh.begin(), fresh.end());
            placeFrom(start);
            updateGeometries();
        } else {
            scheduleDelayedItemsLayout();
        }
        viewport()->update();
    }
    // The base class, not QListView, is told, so QListView's own layout is left untouched.
    QAbstractItemView::rowsInserted(parent, start, end);
}

void RecordListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    if (!m_ownLayout) {
        QListView::rowsAboutToBeRemoved(parent, start, end);
        return;
    }
    // While the rows are still there: the current row moves to a neighbour.
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    if (parent != rootIndex())
        return;
    // m_hover would otherwise point at a row that is being removed.
    if (m_hover.isValid() && m_hover.row() >= start && m_hover.row() <= end)
        m_hover = QPersistentModelIndex();
    // Called before the rows leave, so the heights still match the model's count. Their entries
    // are erased and the tops recomputed from the first removed row.
    if (measuredForNow() && start >= 0 && end < int(m_heights.size()) && start <= end) {
        m_heights.erase(m_heights.begin() + start, m_heights.begin() + end + 1);
        placeFrom(start);
        updateGeometries();
    } else {
        scheduleDelayedItemsLayout();
    }
    viewport()->update();
}

void RecordListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                 const QList<int> &roles)
{
    if (!m_ownLayout) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // A row that grew or shrank moves the rows below it.
    if (topLeft.isValid() && topLeft.parent() == rootIndex() && measuredForNow()) {
        const int first = std::max(0, topLeft.row());
        const int last = std::min(bottomRight.row(), int(m_heights.size()) - 1);
        const QStyleOptionViewItem option = rowOption();
        int moved = -1;
        for (int row = first; row <= last; ++row) {
            const int height = measureRow(row, option);
            if (height != m_heights[row]) {
                m_heights[row] = height;
                if (moved < 0)
                    moved = row;
            }
        }
        if (moved >= 0) {
            placeFrom(moved);
            updateGeometries();
            viewport()->update();
        }
    }
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void RecordListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (!m_ownLayout) {
        QListView::currentChanged(current, previous);
        return;
    }
    // A screen reader follows the keyboard from row to row.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        // The child number is the row, which ListAccessible::child resolves to the row's
        // interface.
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);
}

void RecordListView::resizeEvent(QResizeEvent *event)
{
    if (!m_ownLayout) {
        QListView::resizeEvent(event);
        return;
    }
    // Heights follow the width; a new height only changes how far the list scrolls.
    if (viewport()->width() != m_measuredWidth)
        scheduleDelayedItemsLayout();
    QAbstractItemView::resizeEvent(event);
}

bool RecordListView::viewportEvent(QEvent *event)
{
    if (m_ownLayout) {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            // Hover is tracked through the own layout's indexAt. The persistent index follows the
            // row when rows move.
            m_hover = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave: m_hover = QPersistentModelIndex(); break;
        default: break;
        }
    }
    return QListView::viewportEvent(event);
}

void RecordListView::paintRows(QPaintEvent *event)
{
    ensureLaidOut();
    if (m_heights.empty())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    // The focus mark is drawn only while the list or its viewport has focus.
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State base = option.state;
    const bool enabled = base & QStyle::State_Enabled;
    const QItemSelectionModel *selections = selectionModel();
    const QRect area = event->rect();
    const int offset = verticalOffset();
    // Painting starts at the row under the top of the exposed area and stops after the last row
    // whose top lies inside it.
    int row = rowAtY(std::max(0, area.top() + offset));
    if (row < 0)
        return;
    const int rows = int(m_heights.size());
    const int width = viewport()->width();
    for (; row < rows && m_tops[row] - offset <= area.bottom(); ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = QRect(0, m_tops[row] - offset, width, m_heights[row]);
        option.state = base;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool rowEnabled = model()->flags(index) & Qt::ItemIsEnabled;
            if (!rowEnabled)
                option.state &= ~QStyle::State_Enabled;
            // A disabled row, in an enabled list, paints with the disabled colours and loses
            // State_Enabled.
            option.palette.setCurrentColorGroup(rowEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, index == m_hover);
        if (QAbstractItemDelegate *delegate = itemDelegateForIndex(index))
            delegate->paint(&painter, option, index);
    }
}
