#pragma once
// A one-shot result slot that one coroutine can co_await: routes and overlays hand
// one out when they open and fill it when they close. The waiter is resumed from the
// event loop, never inside the call that closed the route, so code after co_await never
// runs in the middle of a navigator or overlay operation.

#include <QVariant>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace tk {

namespace detail {
/// Runs fn on the next turn of the event loop, or, when the application goes down before
/// that turn comes, while it goes: a waiter is never left suspended for good (its frame
/// would leak and the code after its co_await would never run).
void resumeSoon(std::function<void()> fn);
} // namespace detail

/// What a route or overlay closed with: a value, or nothing (dismissed, removed, replaced).
using Result = std::optional<QVariant>;

class Completion {
public:
    struct State {
        bool done = false;
        Result value;
        std::coroutine_handle<> waiter;
    };

    Completion() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }
    /// A coroutine is suspended on the slot and has not resumed yet.
    bool isWaiting() const { return bool(m_state->waiter); }

    /// Fills the slot once (later calls are ignored). The waiter resumes on the next turn
    /// of the event loop; afterwards `then` runs (owners delete their widget there, so
    /// the code after co_await can still read the closed widget up to its next suspension).
    void complete(Result value, std::function<void()> then = {})
    {
        auto state = m_state;
        if (state->done)
            return;
        state->done = true;
        state->value = std::move(value);
        detail::resumeSoon([state, then = std::move(then)] {
            if (auto waiter = std::exchange(state->waiter, nullptr))
                waiter.resume();
            if (then)
                then();
        });
    }

    /// For an owner that is going away (no later event-loop turn is certain, e.g. at exit):
    /// fills the slot if it is still empty and resumes a waiter that has not run yet, now.
    /// The code after co_await runs once either way: a queued resumption finds no waiter.
    void completeNow(Result value = std::nullopt)
    {
        auto state = m_state;
        if (!state->done) {
            state->done = true;
            state->value = std::move(value);
        }
        if (auto waiter = std::exchange(state->waiter, nullptr))
            waiter.resume();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
        Result await_resume() const { return state->value; }
    };

    /// One waiter per slot.
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace tk
