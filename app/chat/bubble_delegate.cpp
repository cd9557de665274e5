#include "chat/bubble_delegate.h"

#include "chat/bubble_controller.h"
#include "chat/message_list_view.h"
#include "widgets/message_kinds.h"
#include "widgets/record_model.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {
constexpr int kLaidRows = 160; // a few screens of rows
constexpr int kSide = 10;      // as in the layout: a bubble's distance from the list's edge
} // namespace

BubbleDelegate::BubbleDelegate(BubbleController *controller, QObject *parent)
    : RecordDelegate(parent), m_controller(controller)
{
    m_layouts.setMaxCost(kLaidRows);
}

bubble_paint::Env BubbleDelegate::envOf(const QWidget *view, int rowWidth)
{
    bubble_paint::Env env;
    env.width = rowWidth;
    env.windowWidth = view ? view->window()->width() : rowWidth;
    env.direction = view ? view->layoutDirection() : Qt::LeftToRight;
    env.font = view ? view->font() : QFont();
    return env;
}

qint64 BubbleDelegate::roomOf(const bubble_paint::Env &env)
{
    return roomOf(env.width, env.windowWidth);
}

qint64 BubbleDelegate::roomOf(int rowWidth, int windowWidth)
{
    // A row's height depends only on the widths its texts may take: a bubble's (0.75 of
    // the window, at most 480) and a system line's (at most 560). On a wide window both
    // are at their limits, so resizing it measures nothing again.
    const int avail = std::max(0, rowWidth - 2 * kSide);
    const qint64 bubble = std::min(bubble_logic::maxBubbleWidth(windowWidth), avail);
    const qint64 system = std::min(avail, 560);
    return (bubble << 20) | system;
}

namespace {
constexpr qint64 kSystemMask = (qint64(1) << 20) - 1;
// A system line's height depends on the width a system line may take, a bubble's on the
// width a bubble may take: a list narrowed by its scroll bar measures bubbles again only
// when their own width changed.
qint64 partOf(qint64 room, bool system)
{
    return system ? room & kSystemMask : room >> 20;
}
} // namespace

bool BubbleDelegate::Measured::fits(qint64 wholeRoom) const
{
    return room == partOf(wholeRoom, system);
}

static int rowWidthOf(const QWidget *view)
{
    if (const auto *items = qobject_cast<const QAbstractItemView *>(view))
        return items->viewport()->width();
    return view ? view->width() : 0;
}

int BubbleDelegate::measure(const QJsonObject &record, const QWidget *view) const
{
    return measure(message_kinds::idOf(record), record, view);
}

int BubbleDelegate::measure(const QString &id, const QJsonObject &record, const QWidget *view) const
{
    // A list lays out every row on each change of its rows: a row measured before, in the
    // same room, costs a lookup and no more (no font, no layout).
    const int rowWidth = rowWidthOf(view);
    const int windowWidth = view ? view->window()->width() : rowWidth;
    const qint64 room = roomOf(rowWidth, windowWidth);
    auto it = m_heights.find(id);
    if (it != m_heights.end() && it->fits(room) && it->record == record)
        return it->height;
    const auto env = envOf(view, rowWidth);
    const auto look = m_controller ? m_controller->lookOf(record) : bubble_logic::BubbleLook{};
    const int height = bubble_paint::BubbleLayout::heightOf(look, record, env);
    const bool system = look.content == message_kinds::Content::System;
    m_heights.insert(id, Measured{record, partOf(room, system), system, height});
    return height;
}

QSize BubbleDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Rows take the list's width; only the height is the row's own. While the delegate
    // follows the model's changes (see follow()), a measured row is known by its key alone.
    if (m_followed && index.model() != nullptr) {
        const QString key = index.data(RecordModel::KeyRole).toString();
        const int rowWidth = rowWidthOf(option.widget);
        const int windowWidth = option.widget ? option.widget->window()->width() : rowWidth;
        const auto it = m_heights.constFind(key);
        if (it != m_heights.constEnd() && it->fits(roomOf(rowWidth, windowWidth)))
            return {1, it->height};
    }
    return {1, measure(recordOf(index), option.widget)};
}

void BubbleDelegate::follow(RecordModel *model, const QWidget *view)
{
    m_followed = model;
    // Changed and new records are measured again as they come (also those a filter hides
    // from the view); a reset forgets every measure.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this, view](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    refresh(recordOf(topLeft.sibling(row, 0)), view);
            });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this, model, view](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row)
            refresh(model->record(row), view);
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this, model](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row)
            forget(model->keyOf(row));
    });
    connect(model, &QAbstractItemModel::modelReset, this, &BubbleDelegate::invalidate);
}

void BubbleDelegate::refresh(const QJsonObject &record, const QWidget *view) const
{
    // Only a record measured before is measured again: the others when they are laid out.
    const auto it = m_heights.constFind(message_kinds::idOf(record));
    if (it != m_heights.constEnd() && it->record != record)
        measure(record, view);
}

bool BubbleDelegate::heightChanged(const QJsonObject &record, const QWidget *view) const
{
    const auto it = m_heights.constFind(message_kinds::idOf(record));
    if (it == m_heights.constEnd())
        return true;
    const int before = it->height;
    return measure(record, view) != before;
}

const bubble_paint::BubbleLayout &BubbleDelegate::layoutOf(const QJsonObject &record, const QWidget *view,
                                                           int rowWidth) const
{
    const QString id = message_kinds::idOf(record);
    const auto env = envOf(view, rowWidth);
    Laid *laid = m_layouts.object(id);
    if (!laid || laid->record != record || laid->width != env.width || laid->windowWidth != env.windowWidth ||
        laid->direction != env.direction) {
        auto fresh = std::make_unique<Laid>();
        fresh->record = record;
        fresh->width = env.width;
        fresh->windowWidth = env.windowWidth;
        fresh->direction = env.direction;
        const auto look = m_controller ? m_controller->lookOf(record) : bubble_logic::BubbleLook{};
        fresh->layout = std::make_unique<bubble_paint::BubbleLayout>(look, record, env);
        laid = fresh.get();
        m_layouts.insert(id, fresh.release());
    }
    return *laid->layout;
}

void BubbleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    if (!m_controller)
        return;
    const QJsonObject record = recordOf(index);
    const auto &layout = layoutOf(record, option.widget, option.rect.width());
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const auto media = m_controller->mediaOf(layout.look(), record, dpr);
    const auto *list = qobject_cast<const MessageListView *>(option.widget);
    const bool focused = (option.state & QStyle::State_HasFocus) && list && list->focusVisible();
    layout.paint(painter, option.rect, media, focused);
}

void BubbleDelegate::invalidate()
{
    m_heights.clear();
    m_layouts.clear();
}

void BubbleDelegate::forget(const QString &id)
{
    m_heights.remove(id);
    m_layouts.remove(id);
}
