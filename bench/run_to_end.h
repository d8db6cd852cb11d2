#pragma once

#include <QCoroTask>

#include <exception>
#include <stdexcept>
#include <string>

// Runs a task to its end with the event loop turning, through wait (which
// turns the loop until its predicate holds, false when it gave up), and
// rethrows what the task threw.
template <typename Wait> void runToEnd(QCoro::Task<> task, Wait&& wait, const char* what)
{
    bool ended = false;
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        ended = true;
    };
    [[maybe_unused]] auto running = run();
    if (!wait([&] { return ended; }))
        throw std::runtime_error(std::string(what) + " did not finish");
    if (error)
        std::rethrow_exception(error);
}
