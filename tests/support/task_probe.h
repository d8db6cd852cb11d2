#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace tessaro::test {

// Runs a task without an event loop and records how it ended, so a test can
// check "not finished yet", "finished" and "failed with this text" at any
// moment while it drives a fake scheduler.
template <typename T = void> class TaskProbe {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
    };

    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value.emplace();
            } else {
                state->value.emplace(co_await std::move(task));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }

public:
    explicit TaskProbe(QCoro::Task<T> task) : state_(std::make_shared<State>())
    {
        drive(std::move(task), state_);
    }

    [[nodiscard]] bool done() const { return state_->done; }
    [[nodiscard]] bool succeeded() const { return state_->done && !state_->error; }
    [[nodiscard]] bool failed() const { return state_->done && state_->error; }
    [[nodiscard]] const Stored& value() const { return *state_->value; }

    // what() of the failure, or "" when there is none.
    [[nodiscard]] QString errorText() const
    {
        if (!state_->error)
            return {};
        try {
            std::rethrow_exception(state_->error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("(not a std::exception)");
        }
    }

    template <typename E> [[nodiscard]] bool failedWith() const
    {
        if (!state_->error)
            return false;
        try {
            std::rethrow_exception(state_->error);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace tessaro::test
