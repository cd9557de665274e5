#pragma once
// A step that runs once however many wait for it, as the call services' renderers are
// initialised: the first caller runs it, a caller that comes while it runs waits until it
// has settled, later callers go on at once. A step that answers TryAgain (nothing to run
// it with yet, or it failed in a way worth retrying) runs anew for the next caller.

#include <QCoroTask>
#include <QObject>

#include <functional>

class SettleOnce : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Settled, TryAgain };
    using QObject::QObject;

    /// Runs step unless it ran already, or waits for the run under way. Callers of a run
    /// whose owner goes meanwhile are not resumed.
    QCoro::Task<> run(std::function<QCoro::Task<Outcome>()> step);
    bool settled() const { return m_state == State::Settled; }

signals:
    /// A run ended (settled or to be tried again).
    void ended();

private:
    enum class State { NotStarted, Running, Settled };
    State m_state = State::NotStarted;
};
