#pragma once
// RecordListView: the list every long list of the app shows its RecordModel in. Rows are
// painted by a RecordDelegate (only the visible ones cost anything), scrolled per pixel,
// and kept in place by a ScrollKeeper across reloads.
//
// Keyboard and pointer: Up and Down (and Home, End, Page Up, Page Down) move the current
// row, Enter, Return or Space activates it, the menu key long-presses it; a click
// activates the row under it, holding it (or a right click) long-presses it. The rows
// are items of the list for screen readers, named by the model's AccessibleTextRole.
//
// Rows of one height are laid out by the list view itself. Rows of their own heights are
// laid out here, from a height per row: a change measures only the rows it touches (an
// inserted message costs its own measure and a sum over the heights below it, not a
// measure of every row), and painting and hit tests find rows by a binary search.

#include "widgets/scroll_keeper.h"

#include <QJsonObject>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPoint>

#include <vector>

class RecordModel;

class RecordListView : public QListView {
    Q_OBJECT
public:
    /// Rows of one height are laid out without asking the delegate for each size.
    explicit RecordListView(QWidget *parent = nullptr, bool uniformRows = true);

    /// Shows model (a RecordModel, or a proxy over one) and keeps the scroll position
    /// anchored at edge. Call once.
    void setRecords(QAbstractItemModel *model, ScrollKeeper::Edge edge = ScrollKeeper::Edge::Top);

    /// The index of the row with this key, through any proxy; invalid when it is not shown.
    /// A model that is no RecordModel is searched by its RecordModel::KeyRole.
    QModelIndex indexOfKey(const QString &key) const;
    /// Where the row with this key is drawn (viewport coordinates), empty when not shown.
    QRect rowRect(const QString &key) const;
    /// The keys of the rows shown, top first.
    QStringList shownKeys() const;
    /// Lays out now what a model change left pending, so the next frame shows the change
    /// whole (the view would otherwise lay out on a timer, a frame later).
    void settle() { executeDelayedItemsLayout(); }
    /// Room below the last row, so it can scroll clear of a floating button.
    void setBottomSpace(int pixels);
    /// The height the list asks its layout for (0: Qt's default).
    void setPreferredHeight(int pixels) { m_preferredHeight = pixels; updateGeometry(); }
    QSize sizeHint() const override;
    /// True while the keyboard moved into or within the list last: only then the current
    /// row shows its focus ring (a click does not light one up).
    bool focusVisible() const { return m_focusVisible; }
    /// Whether a click activates the row (default). Rows whose action sits in one part of
    /// the row turn it off and answer rowClicked.
    void setActivatesOnClick(bool on) { m_activatesOnClick = on; }

    /// What a click at pos (viewport coordinates) in the row does; a screen reader's press
    /// on a part of the row.
    void clickRow(const QModelIndex &index, QPoint pos);
    /// The option the row at index is painted with, its rect where the row is drawn.
    QStyleOptionViewItem rowOptionFor(const QModelIndex &index) const;
    /// Whether a long press on a row does anything (a screen reader then offers its menu).
    bool answersLongPress() const;
    /// Where the menu key and a screen reader hold the row at index (viewport coordinates):
    /// its middle, unless a list whose rows answer a hold on one part only names that part.
    virtual QPoint menuPointOf(const QModelIndex &index) const;

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

signals:
    void rowActivated(const QModelIndex &index);
    /// A click on a row (not after a long press), at pos in viewport coordinates.
    void rowClicked(const QModelIndex &index, QPoint pos);
    void rowLongPressed(const QModelIndex &index, QPoint globalPos);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    RecordModel *sourceModel() const;

    // The layout of rows of their own heights (m_ownLayout).
    int rowCount() const;
    /// Lays out what is pending, and everything when the rows were measured for another
    /// width or their number is not the model's.
    void ensureLaidOut() const;
    /// Measures every row again.
    void measureAll();
    int measureRow(int row, const QStyleOptionViewItem &option) const;
    QStyleOptionViewItem rowOption() const;
    /// Sums the heights again from row first down.
    void placeFrom(int first);
    /// The row at content height y, or -1.
    int rowAtY(int y) const;
    int contentHeight() const { return m_tops.empty() ? 0 : m_tops.back(); }
    /// True when the heights stand for the model's rows as they are now.
    bool measuredForNow() const;
    void paintRows(QPaintEvent *event);

    bool m_longPressed = false;
    bool m_activatesOnClick = true;
    QPoint m_pressPos;
    int m_preferredHeight = 0;
    bool m_focusVisible = false;
    int m_bottomSpace = 0;

    bool m_ownLayout = false;
    std::vector<int> m_heights;
    std::vector<int> m_tops; ///< the top of each row, and the content's height last
    int m_measuredWidth = -1;
    QPersistentModelIndex m_hover;
};
