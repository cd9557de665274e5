#pragma once
// RecordListView: the list every long list of the app shows its RecordModel in. Rows are
// painted by a RecordDelegate (only the visible ones cost anything), scrolled per pixel,
// and kept in place by a ScrollKeeper across reloads.
//
// Keyboard and pointer: Up and Down (and Home, End, Page Up, Page Down) move the current
// row, Enter, Return or Space activates it, the menu key long-presses it; a click
// activates the row under it, holding it (or a right click) long-presses it. The rows
// are items of the list for screen readers, named by the model's AccessibleTextRole.

#include "widgets/scroll_keeper.h"

#include <QJsonObject>
#include <QListView>
#include <QPoint>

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
    void paintEvent(QPaintEvent *event) override;

private:
    RecordModel *sourceModel() const;

    bool m_longPressed = false;
    bool m_activatesOnClick = true;
    QPoint m_pressPos;
    int m_preferredHeight = 0;
    bool m_focusVisible = false;
    int m_bottomSpace = 0;
};
