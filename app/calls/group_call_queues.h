#pragma once
// GroupSignalQueues: the group call's signalling queues, one per member (by phone). A
// member's tasks (our offer, their offer, answers, candidates) run one after the other in
// arrival order, so a candidate never overtakes the description sent before it; a task that
// fails is logged and the next one runs. A dropped queue starts no further task: the one
// running completes, and the owner's own checks make it do nothing.

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class GroupSignalQueues {
public:
    using Task = std::function<QCoro::Task<>()>;

    GroupSignalQueues() = default;
    /// Drops every queue: no task starts once the owner is gone.
    ~GroupSignalQueues();
    GroupSignalQueues(const GroupSignalQueues &) = delete;
    GroupSignalQueues &operator=(const GroupSignalQueues &) = delete;

    /// Adds a task to the member's queue and runs the queue when it is idle.
    void enqueue(const QString &member, Task task);
    /// The member left: nothing still queued for them runs.
    void drop(const QString &member);
    /// The call is over (or a new one begins): nothing queued runs.
    void dropAll();

private:
    struct Queue;
    static QCoro::Task<> run(std::shared_ptr<Queue> queue);

    QHash<QString, std::shared_ptr<Queue>> m_queues;
};
