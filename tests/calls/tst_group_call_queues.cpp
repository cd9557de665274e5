// The group call's signalling queues: a member's steps in arrival order, one at a time,
// whatever a step waits for or throws; a member who leaves runs nothing more.
#include "calls/group_call_queues.h"

#include <QCoroSignal>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTest>

#include <stdexcept>

namespace {

/// What a step waits for: it goes on when the suite opens the gate.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

/// A step: notes before, waits for the gate when there is one, then notes after.
QCoro::Task<> step(QStringList *log, QString before, QPointer<Gate> gate = {}, QString after = {})
{
    if (!before.isEmpty())
        *log << before;
    if (gate)
        co_await qCoro(gate.data(), &Gate::opened);
    if (!after.isEmpty())
        *log << after;
}

QCoro::Task<> failingStep()
{
    throw std::runtime_error("a step failed");
    co_return;
}

} // namespace

class TestGroupCallQueues : public QObject {
    Q_OBJECT
private slots:
    void aMembersStepsRunInOrderOneAtATime()
    {
        GroupSignalQueues queues;
        Gate gate;
        QStringList log;
        queues.enqueue(QStringLiteral("a"), [&] {
            return step(&log, QStringLiteral("a1 starts"), &gate, QStringLiteral("a1 ends"));
        });
        queues.enqueue(QStringLiteral("a"), [&] { return step(&log, QStringLiteral("a2")); });
        // Another member's queue does not wait for the first one's step.
        queues.enqueue(QStringLiteral("b"), [&] { return step(&log, QStringLiteral("b1")); });
        QCOMPARE(log, (QStringList{QStringLiteral("a1 starts"), QStringLiteral("b1")}));
        gate.open();
        QTRY_COMPARE(log, (QStringList{QStringLiteral("a1 starts"), QStringLiteral("b1"),
                                       QStringLiteral("a1 ends"), QStringLiteral("a2")}));
        // An idle queue starts again with the next step.
        queues.enqueue(QStringLiteral("a"), [&] { return step(&log, QStringLiteral("a3")); });
        QTRY_COMPARE(log.last(), QStringLiteral("a3"));
    }

    void aFailedStepDoesNotStopTheNext()
    {
        GroupSignalQueues queues;
        QStringList log;
        QTest::ignoreMessage(QtWarningMsg, "a signalling step failed: a step failed");
        queues.enqueue(QStringLiteral("a"), [] { return failingStep(); });
        queues.enqueue(QStringLiteral("a"), [&] { return step(&log, QStringLiteral("next")); });
        QTRY_COMPARE(log, QStringList{QStringLiteral("next")});
    }

    void droppedStepsNeverRun()
    {
        GroupSignalQueues queues;
        Gate gate;
        QStringList log;
        for (const QString &member : {QStringLiteral("a"), QStringLiteral("b")}) {
            queues.enqueue(member, [&log, &gate, member] {
                return step(&log, {}, &gate, member + QStringLiteral(" ends"));
            });
            queues.enqueue(member, [&log, member] { return step(&log, member + QStringLiteral(" queued")); });
        }
        // One member leaves: their step under way completes, the next never starts; the
        // other member's queue goes on.
        queues.drop(QStringLiteral("a"));
        gate.open();
        QTRY_VERIFY(log.contains(QStringLiteral("b queued")));
        QVERIFY(log.contains(QStringLiteral("a ends")));
        QVERIFY(!log.contains(QStringLiteral("a queued")));

        // The member who comes back has a queue again; the call ends while it runs.
        Gate again;
        queues.enqueue(QStringLiteral("a"), [&] { return step(&log, {}, &again, QStringLiteral("back")); });
        queues.enqueue(QStringLiteral("a"), [&] { return step(&log, QStringLiteral("back, queued")); });
        queues.dropAll();
        again.open();
        QTRY_VERIFY(log.contains(QStringLiteral("back")));
        QTest::qWait(20);
        QVERIFY(!log.contains(QStringLiteral("back, queued")));
    }

    void nothingRunsOnceTheOwnerIsGone()
    {
        Gate gate;
        QStringList log;
        {
            GroupSignalQueues queues;
            queues.enqueue(QStringLiteral("a"),
                           [&] { return step(&log, {}, &gate, QStringLiteral("running step ends")); });
            queues.enqueue(QStringLiteral("a"), [&] { return step(&log, QStringLiteral("queued step")); });
        }
        gate.open();
        QTRY_COMPARE(log, QStringList{QStringLiteral("running step ends")});
        QTest::qWait(20);
        QCOMPARE(log, QStringList{QStringLiteral("running step ends")});
    }
};

QTEST_GUILESS_MAIN(TestGroupCallQueues)
#include "tst_group_call_queues.moc"
