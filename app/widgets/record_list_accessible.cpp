/*
 * Gives list views interfaces a screen reader can walk. A factory builds a ListAccessible for a
 * RecordListView, a CellGrid or any other QListView that has a model. Its children are
 * RowAccessible objects, one per row, and each row's children are PartAccessible objects for the
 * parts a RecordDelegate reports. Rows and parts hold only a key and a guarded pointer to the
 * view, and look their index up again on every call. So they follow a row the model moves, and
 * they report invalid once it is gone. Each interface is registered with QAccessible and deleted
 * by whoever made it: rows by the list, parts by their row.
 */
#include "widgets/record_list_accessible.h"

#include "widgets/cell_grid.h"
#include "widgets/record_delegate.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QMetaMethod>
#include <QPointer>
#include <QScrollBar>

namespace record_list_accessible {

namespace {

/// The keys of a record list's rows, the cells' keys of a grid; other lists' rows are
/// known by their number (-1).
int keyRoleOf(const QAbstractItemView *view)
{
    if (qobject_cast<const RecordListView *>(view))
        return RecordModel::KeyRole;
    return qobject_cast<const CellGrid *>(view) ? int(CellModel::KeyRole) : -1;
}

// Maps a key back to the row it names now. A record list answers through indexOfKey. A list
// without a key role reads the key as a row number under the root: "3" gives row 3, and a
// non-number gives an invalid index. A grid is scanned from its first top-level row, so the first
// row whose key matches wins.
QModelIndex indexOf(const QAbstractItemView *view, const QString &key)
{
    // With no view or no model the index is invalid, which makes every row and part interface of
    // that view invalid too.
    if (!view || !view->model())
        return {};
    if (auto *list = qobject_cast<const RecordListView *>(view))
        return list->indexOfKey(key);
    const QAbstractItemModel *model = view->model();
    if (keyRoleOf(view) < 0) {
        bool number = false;
        const int row = key.toInt(&number);
        return number ? model->index(row, 0, view->rootIndex()) : QModelIndex();
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex at = model->index(row, 0);
        if (at.data(keyRoleOf(view)).toString() == key)
            return at;
    }
    return {};
}

// The opposite of indexOf: the key under which a row's interface is cached. A row whose key role
// is empty falls back to its number, so row 5 becomes "5".
QString keyAt(const QAbstractItemView *view, int row)
{
    const int role = keyRoleOf(view);
    const QString key = role < 0 ? QString() : view->model()->index(row, 0, view->rootIndex()).data(role).toString();
    return key.isEmpty() ? QString::number(row) : key;
}

// Record lists build the option the way they paint, so the parts the delegate reports line up with
// what is on screen. Other views get a plain option taken from the widget, carrying the row's
// visual rect.
QStyleOptionViewItem optionFor(const QAbstractItemView *view, const QModelIndex &index)
{
    if (auto *list = qobject_cast<const RecordListView *>(view))
        return list->rowOptionFor(index);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    return option;
}

/// What a tap on the row or cell does.
void press(QAbstractItemView *view, const QModelIndex &index)
{
    // The row becomes current before any handler runs, as it would after a real tap.
    view->setCurrentIndex(index);
    if (auto *list = qobject_cast<RecordListView *>(view)) {
        // For a record list, a press is reported as the activation that Enter or a click with
        // activation on would give.
        emit list->rowActivated(index);
    } else if (auto *grid = qobject_cast<CellGrid *>(view)) {
        if (const Cell *c = grid->cellModel()->cellAt(index.row())) {
            const Cell copy = *c; // the handler may replace the cells
            emit grid->tapped(copy);
        }
    } else {
        emit view->clicked(index); // what a list's own click reports
    }
}

// Only a record list or a grid can answer long presses, and each decides for itself. A plain
// QListView never does.
bool longPresses(const QAbstractItemView *view)
{
    if (auto *list = qobject_cast<const RecordListView *>(view))
        return list->answersLongPress();
    auto *grid = qobject_cast<const CellGrid *>(view);
    return grid && grid->answersLongPress();
}

void longPress(QAbstractItemView *view, const QModelIndex &index)
{
    view->setCurrentIndex(index);
    // Where the menu key holds the row: a message's bubble, not the space beside it.
    auto *list = qobject_cast<RecordListView *>(view);
    // The signals carry a point in global screen coordinates, the same as a real long press passes
    // them, so the point is mapped from the viewport.
    const QPoint at =
        view->viewport()->mapToGlobal(list ? list->menuPointOf(index) : view->visualRect(index).center());
    if (list) {
        emit list->rowLongPressed(index, at);
    } else if (auto *grid = qobject_cast<CellGrid *>(view)) {
        if (const Cell *c = grid->cellModel()->cellAt(index.row())) {
            const Cell copy = *c;
            emit grid->longPressed(copy, at);
        }
    }
}

// An invalid index, or a delegate that is not a RecordDelegate, gives no parts, so the row has no
// children.
QList<RecordDelegate::Part> partsOf(const QAbstractItemView *view, const QModelIndex &index)
{
    auto *delegate = index.isValid() ? qobject_cast<RecordDelegate *>(view->itemDelegateForIndex(index)) : nullptr;
    return delegate ? delegate->accessibleParts(optionFor(view, index), index) : QList<RecordDelegate::Part>();
}

/// A part a delegate paints as a control inside a row (its ⋮ menu).
class PartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The part is known by its row's key and its position among that row's parts. It keeps no part
    // data of its own; every query asks the delegate again.
    PartAccessible(QAbstractItemView *view, QString key, int part) : m_view(view), m_key(std::move(key)), m_part(part) {}

    // Turns invalid when the view is destroyed, when the row leaves the model, or when the row now
    // reports fewer parts than m_part.
    bool isValid() const override { return m_view && current().has_value(); }
    // No QObject stands behind a painted part, so Qt cannot tie it to a widget.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const auto part = current();
        return part && t == QAccessible::Name ? part->name : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const auto part = current();
        // The delegate reports part rects in viewport coordinates; a screen reader expects them on
        // the screen.
        return part ? QRect(m_view->viewport()->mapToGlobal(part->rect.topLeft()), part->rect.size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const auto part = current();
        s.invisible = !part || !m_view->isVisible();
        // A part is offscreen when its rect no longer meets the viewport, for example after its
        // row scrolls away.
        s.offscreen = !part || !m_view->viewport()->rect().intersects(part->rect);
        s.disabled = m_view && !m_view->isEnabled();
        if (part && part->menu)
            s.hasPopup = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // A press is handed to the list as a click at the part's centre. The list's rowClicked
    // handlers then get that point and can tell which part was hit. Views that are not record
    // lists ignore the action.
    void doAction(const QString &action) override
    {
        const auto part = current();
        auto *list = qobject_cast<RecordListView *>(m_view.data());
        if (action == pressAction() && part && list && list->isEnabled())
            list->clickRow(indexOf(m_view, m_key), part->rect.center());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Recomputed on every call from the current row and delegate, so a part position beyond the
    // row's current parts gives nullopt.
    std::optional<RecordDelegate::Part> current() const
    {
        if (!m_view)
            return std::nullopt;
        const QList<RecordDelegate::Part> parts = partsOf(m_view, indexOf(m_view, m_key));
        if (m_part >= parts.size())
            return std::nullopt;
        return parts.at(m_part);
    }

    QPointer<QAbstractItemView> m_view;
    QString m_key;
    int m_part;
};

/// One row of the list, known by its record's key.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(QAbstractItemView *view, QString key) : m_view(view), m_key(std::move(key)) {}
    // Part interfaces are registered by child() and owned by this row, so they are deleted with
    // it.
    ~RowAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_parts))
            QAccessible::deleteAccessibleInterface(id);
    }

    const QString &key() const { return m_key; }
    // Looked up from the key on every call. After a reload that moves the row, this returns its
    // new position.
    QModelIndex index() const { return indexOf(m_view, m_key); }

    bool isValid() const override { return m_view && index().isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    int childCount() const override { return int(parts().size()); }
    // Part interfaces are made lazily and kept. A first call to child(2) registers parts 0, 1 and
    // 2, and later calls return the same ones. A kept part whose position the row no longer has
    // stays registered but reports invalid.
    QAccessibleInterface *child(int i) const override
    {
        if (i < 0 || i >= childCount())
            return nullptr;
        auto *self = const_cast<RowAccessible *>(this);
        while (self->m_parts.size() <= i)
            self->m_parts.append(QAccessible::registerAccessibleInterface(
                new PartAccessible(m_view, m_key, int(self->m_parts.size()))));
        return QAccessible::accessibleInterface(m_parts.at(i));
    }
    // Only registered parts can match. A registered part at a position beyond the row's current
    // count answers -1.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < m_parts.size(); ++i) {
            if (QAccessible::accessibleInterface(m_parts.at(i)) == child)
                return i < childCount() ? i : -1;
        }
        return -1;
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    // The point is in screen coordinates, as each part's rect() is. Asking each child registers
    // any part not yet made.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *c = child(i);
            if (c && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        const QModelIndex i = index();
        if (!i.isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            // The model's spoken text wins. Rows without it are read by their display text.
            const QString spoken = i.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? i.data(Qt::DisplayRole).toString() : spoken;
        }
        case QAccessible::Description: return i.data(Qt::AccessibleDescriptionRole).toString();
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const QModelIndex i = index();
        if (!i.isValid())
            return {};
        const QRect r = m_view->visualRect(i);
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QModelIndex i = index();
        if (!i.isValid()) {
            s.invisible = true;
            return s;
        }
        const Qt::ItemFlags flags = i.flags();
        s.focusable = true;
        // The list is built with NoSelection, so its rows are not selectable unless a caller
        // changes the mode.
        s.selectable = m_view->selectionMode() != QAbstractItemView::NoSelection;
        s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(i);
        s.focused = m_view->hasFocus() && m_view->currentIndex() == i;
        // Active follows the current row even without focus. Focused also needs the view to have
        // keyboard focus.
        s.active = m_view->currentIndex() == i;
        s.disabled = !(flags & Qt::ItemIsEnabled) || !m_view->isEnabled();
        s.invisible = !m_view->isVisible();
        s.offscreen = !m_view->viewport()->rect().intersects(m_view->visualRect(i));
        // Rows are checkable only when the model gives them a check state, which keeps plain rows
        // from being announced as unchecked.
        const QVariant check = i.data(Qt::CheckStateRole);
        if (check.isValid()) {
            s.checkable = true;
            s.checked = check.toInt() == Qt::Checked;
        }
        if (longPresses(m_view))
            s.hasPopup = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    // A disabled or vanished row offers no actions. Otherwise the order is: press, then show menu
    // where the view answers long presses, then set focus.
    QStringList actionNames() const override
    {
        if (!isValid() || !m_view->isEnabled())
            return {};
        QStringList names{pressAction()};
        if (longPresses(m_view))
            names.append(showMenuAction());
        names.append(setFocusAction());
        return names;
    }
    void doAction(const QString &action) override
    {
        const QModelIndex i = index();
        if (!i.isValid() || !m_view->isEnabled())
            return;
        // Each as its keys do: Enter opens the row, the menu key long-presses it.
        if (action == pressAction()) {
            press(m_view, i);
        } else if (action == showMenuAction() && longPresses(m_view)) {
            longPress(m_view, i);
        } else if (action == setFocusAction()) {
            // Focus comes first so that making the row current also moves the keyboard there;
            // scrolling then brings the row into view for sighted users as well.
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->setCurrentIndex(i);
            m_view->scrollTo(i);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QList<RecordDelegate::Part> parts() const { return m_view ? partsOf(m_view, index()) : QList<RecordDelegate::Part>(); }

    QPointer<QAbstractItemView> m_view;
    QString m_key;
    QList<QAccessible::Id> m_parts;
};

/// The list: its rows are its children, top first.
class ListAccessible : public QAccessibleWidget {
public:
    // Row interfaces are cached by key in m_rows and live as long as this list interface.
    explicit ListAccessible(QAbstractItemView *view) : QAccessibleWidget(view, QAccessible::List) {}
    ~ListAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }

    // Counts only the rows under the view's root index, the same rows that child(), indexOfChild()
    // and keyAt() number.
    int childCount() const override { return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0; }
    // Returns the cached interface for the row's key. So if the row keyed "a" moves from row 3 to
    // row 5 in a reload, child(5) returns the same object the screen reader already holds. An
    // entry whose interface was deleted elsewhere is dropped and made anew. Before a new row is
    // registered, rows that left the model are swept away.
    QAccessibleInterface *child(int row) const override
    {
        if (row < 0 || row >= childCount())
            return nullptr;
        const QString key = keyAt(view(), row);
        auto *self = const_cast<ListAccessible *>(this);
        if (const auto found = m_rows.constFind(key); found != m_rows.constEnd()) {
            if (QAccessibleInterface *iface = QAccessible::accessibleInterface(*found))
                return iface;
            self->m_rows.remove(key);
        }
        self->dropGone();
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(new RowAccessible(view(), key));
        self->m_rows.insert(key, id);
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // A part is not a row; dynamic_cast answers -1 for it.
        const auto *row = dynamic_cast<const RowAccessible *>(child);
        const QModelIndex i = row ? row->index() : QModelIndex();
        return i.isValid() ? i.row() : -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        // Points the screen reader at the current row only while the list has focus.
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Screen coordinates come in; the view hit-tests in viewport coordinates.
        const QModelIndex i = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return i.isValid() ? child(i.row()) : nullptr;
    }

private:
    /// Rows that left the model take their interfaces with them.
    void dropGone()
    {
        // The sweep only runs when the cache holds more keys than the list has rows, for example
        // 12 cached for 10 rows. Each cached key is then looked up once, and those that no longer
        // resolve are deleted.
        if (m_rows.size() <= childCount())
            return;
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (!indexOf(view(), it.key()).isValid()) {
                QAccessible::deleteAccessibleInterface(it.value());
                it = m_rows.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Maps a row's key to its registered interface id. The ids are deleted in the destructor or by
    // dropGone.
    QHash<QString, QAccessible::Id> m_rows;
};

// Qt asks each installed factory for every object it needs an interface for. Returning nullptr
// leaves that object to Qt's own interfaces. A QListView gets the list interface only if it
// already has a model when it is first asked for.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<RecordListView *>(object))
        return new ListAccessible(view);
    if (auto *grid = qobject_cast<CellGrid *>(object))
        return new ListAccessible(grid);
    // Every other list of the application (the country list, the call log): its rows
    // pressed as a click on them.
    if (auto *list = qobject_cast<QListView *>(object); list && list->model())
        return new ListAccessible(list);
    return nullptr;
}

// The parent is taken through the list's child(), so it is the same cached row interface that
// holds this part.
QAccessibleInterface *PartAccessible::parent() const
{
    if (!m_view)
        return nullptr;
    const QModelIndex index = indexOf(m_view, m_key);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(m_view.data());
    return list && index.isValid() ? list->child(index.row()) : nullptr;
}

} // namespace

// A function-local static is initialised once, even when several threads call at the same moment.
// So constructors can call this freely and the factory is installed only once.
void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace record_list_accessible
