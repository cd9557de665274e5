#include "calls/group_call_queues.h"

#include "calls/group_call_logging.h"

#include <deque>
#include <exception>

struct GroupSignalQueues::Queue {
    std::deque<Task> tasks;
    bool running = false;
    bool dropped = false;
};

GroupSignalQueues::~GroupSignalQueues()
{
    dropAll();
}

void GroupSignalQueues::enqueue(const QString &member, Task task)
{
    auto &queue = m_queues[member];
    if (!queue)
        queue = std::make_shared<Queue>();
    queue->tasks.push_back(std::move(task));
    if (!queue->running)
        run(queue);
}

void GroupSignalQueues::drop(const QString &member)
{
    if (const auto queue = m_queues.take(member))
        queue->dropped = true;
}

void GroupSignalQueues::dropAll()
{
    for (const auto &queue : std::as_const(m_queues))
        queue->dropped = true;
    m_queues.clear();
}

QCoro::Task<> GroupSignalQueues::run(std::shared_ptr<Queue> queue)
{
    // The queue is shared with this loop: a queue dropped while a task runs (or whose owner
    // went) outlives its map entry until the loop sees the mark.
    queue->running = true;
    while (!queue->tasks.empty() && !queue->dropped) {
        auto task = std::move(queue->tasks.front());
        queue->tasks.pop_front();
        try {
            co_await task();
        } catch (const std::exception &e) {
            qCWarning(lcGroupCall) << "a signalling step failed:" << e.what();
        } catch (...) {
            qCWarning(lcGroupCall) << "a signalling step failed";
        }
    }
    queue->running = false;
}
