#include "widgets/record_list_view.h"

#include "widgets/record_model.h"

#include "toolkit/helpers.h"

#include <QAbstractProxyModel>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

RecordListView::RecordListView(QWidget *parent, bool uniformRows) : QListView(parent)
{
    setUniformItemSizes(uniformRows);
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

    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (m_longPressed || !index.isValid())
            return;
        emit rowClicked(index, m_pressPos);
        if (m_activatesOnClick)
            emit rowActivated(index);
    });
    tk::onLongPress(viewport(), [this](QPoint globalPos) {
        const QModelIndex index = indexAt(viewport()->mapFromGlobal(globalPos));
        if (!index.isValid())
            return;
        m_longPressed = true; // the release that follows is no click
        setCurrentIndex(index);
        emit rowLongPressed(index, globalPos);
    });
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

QModelIndex RecordListView::indexOfKey(const QString &key) const
{
    RecordModel *source = sourceModel();
    if (!source)
        return {};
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
    if (m_preferredHeight > 0)
        hint.setHeight(m_preferredHeight);
    return hint;
}

void RecordListView::focusInEvent(QFocusEvent *event)
{
    if (event->reason() != Qt::MouseFocusReason)
        m_focusVisible = true;
    QListView::focusInEvent(event);
}

void RecordListView::keyPressEvent(QKeyEvent *event)
{
    if (!m_focusVisible) {
        m_focusVisible = true;
        viewport()->update();
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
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

void RecordListView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu key: the current row, as a long press would.
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid()) {
        const QRect r = visualRect(currentIndex());
        emit rowLongPressed(currentIndex(), viewport()->mapToGlobal(r.center()));
        event->accept();
        return;
    }
    QListView::contextMenuEvent(event);
}

void RecordListView::mousePressEvent(QMouseEvent *event)
{
    m_longPressed = false;
    m_pressPos = event->position().toPoint();
    m_focusVisible = false;
    QListView::mousePressEvent(event);
}

void RecordListView::setBottomSpace(int pixels)
{
    m_bottomSpace = std::max(0, pixels);
    updateGeometries();
}

void RecordListView::updateGeometries()
{
    QListView::updateGeometries();
    if (m_bottomSpace > 0 && model() && model()->rowCount() > 0) {
        const int needed = contentsSize().height() + m_bottomSpace - viewport()->height();
        verticalScrollBar()->setRange(0, std::max(0, needed));
    }
}

void RecordListView::paintEvent(QPaintEvent *event)
{
    // A frame never shows rows where they stood before a change: a layout still pending
    // (it waits for a timer) is done first.
    executeDelayedItemsLayout();
    QListView::paintEvent(event);
}
