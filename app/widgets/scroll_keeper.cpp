#include "widgets/scroll_keeper.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QTimer>

ScrollKeeper::ScrollKeeper(QAbstractItemView *view, QAbstractItemModel *model, Edge edge)
    : QObject(view), m_view(view), m_edge(edge)
{
    // Before the view hears of a change: once it has, it no longer finds the rows as shown.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &ScrollKeeper::capture);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ScrollKeeper::capture);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &ScrollKeeper::capture);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &ScrollKeeper::capture);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &ScrollKeeper::capture);
    view->setModel(model);
    // After the view has taken the change in.
    connect(model, &QAbstractItemModel::rowsInserted, this, &ScrollKeeper::restore);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ScrollKeeper::restore);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ScrollKeeper::restore);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ScrollKeeper::restore);
    connect(model, &QAbstractItemModel::modelReset, this, &ScrollKeeper::restore);
}

void ScrollKeeper::capture()
{
    if (m_captured || !m_view)
        return;
    m_captured = true;
    // One change (a reload of many steps) ends with this turn of the event loop.
    QTimer::singleShot(0, this, [this] {
        m_captured = false;
        m_anchor = QPersistentModelIndex();
    });
    const QScrollBar *bar = m_view->verticalScrollBar();
    m_atEdge = m_edge == Edge::Top ? bar->value() <= bar->minimum() : bar->value() >= bar->maximum();
    m_anchor = QPersistentModelIndex();
    if (m_atEdge)
        return; // nothing on screen to hold: the edge itself is kept
    const QWidget *viewport = m_view->viewport();
    const int y = m_edge == Edge::Top ? 0 : viewport->height() - 1;
    // indexAt and visualRect lay out what is pending first, so they see the rows as shown.
    const QModelIndex anchor = m_view->indexAt(QPoint(viewport->width() / 2, y));
    m_anchor = anchor;
    if (anchor.isValid()) {
        const QRect r = m_view->visualRect(anchor);
        m_anchorY = m_edge == Edge::Top ? r.top() : r.bottom();
    }
}

void ScrollKeeper::restore()
{
    if (!m_captured || !m_view)
        return;
    QAbstractItemModel *model = m_view->model();
    QScrollBar *bar = m_view->verticalScrollBar();
    if (m_atEdge && m_edge == Edge::Top) {
        bar->setValue(bar->minimum()); // the top is the top whatever the rows: no layout needed
        return;
    }
    if (m_atEdge) {
        // Lays out the rows now, so the scroll bar's range is the new one.
        if (model->rowCount() > 0)
            m_view->visualRect(model->index(0, 0));
        bar->setValue(bar->maximum());
        return;
    }
    if (!m_anchor.isValid())
        return;
    const QRect r = m_view->visualRect(m_anchor);
    const int now = m_edge == Edge::Top ? r.top() : r.bottom();
    bar->setValue(bar->value() + now - m_anchorY);
}
