#pragma once
// ScrollKeeper: keeps what the reader sees while the model of an item view changes under
// it. A view resting at its anchored edge (the top of a chat list, the bottom of a
// conversation) stays there; otherwise the row at that edge of the viewport keeps its
// place on screen, so rows inserted, removed or moved elsewhere do not shift the text
// being read.
//
// It restores after each step of a change (one reload may remove, move and insert), from
// what it saw before the first step. It sets the model on the view itself, so it hears of
// each change before the view does and again after it; the view should scroll per pixel.

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

class QAbstractItemModel;
class QAbstractItemView;

class ScrollKeeper : public QObject {
    Q_OBJECT
public:
    enum class Edge { Top, Bottom };
    /// Shows model in view and keeps its position from now on.
    ScrollKeeper(QAbstractItemView *view, QAbstractItemModel *model, Edge edge);

    Edge edge() const { return m_edge; }

private:
    void capture();
    void restore();

    QPointer<QAbstractItemView> m_view;
    Edge m_edge;
    bool m_captured = false;
    bool m_atEdge = false;
    QPersistentModelIndex m_anchor;
    int m_anchorY = 0; // the anchor row's edge in viewport coordinates
};
