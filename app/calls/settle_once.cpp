/*
 * Runs an async step until it settles, once: a caller arriving while it runs waits for ended, and
 * an unsettled outcome lets the next caller try again.
 */
#include "calls/settle_once.h"

#include <QCoroSignal>
#include <QPointer>

QCoro::Task<> SettleOnce::run(std::function<QCoro::Task<Outcome>()> step)
{
    QPointer self(this);
    if (m_state == State::Settled)
        co_return;
    if (m_state == State::Running) {
        co_await qCoro(this, &SettleOnce::ended);
        co_return;
    }
    m_state = State::Running;
    const Outcome outcome = co_await step();
    if (!self)
        co_return;
    m_state = outcome == Outcome::Settled ? State::Settled : State::NotStarted;
    emit ended();
}
