#pragma once
// Watching what a route or an overlay finishes with, without awaiting it in the test.

#include "toolkit/completion.h"

#include <QCoroTask>

#include <memory>

/// Records what one push or overlay finished with.
struct Outcome {
    bool finished = false;
    int runs = 0; // how often the code after co_await ran
    tk::Result value;
};

/// Awaits task and stores its result in out; out outlives the test's own reference.
inline QCoro::Task<> record(QCoro::Task<tk::Result> task, std::shared_ptr<Outcome> out)
{
    out->value = co_await std::move(task);
    out->finished = true;
    ++out->runs;
}

/// Starts watching task; the returned outcome fills in when it finishes.
inline std::shared_ptr<Outcome> track(QCoro::Task<tk::Result> task)
{
    auto out = std::make_shared<Outcome>();
    record(std::move(task), out);
    return out;
}
