#pragma once

#include "core/util/serial_turns.h"
#include "data/api/sfu_failure.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tessaro {

// The serial queue of one SFU session. The operations that change a
// session's media (publish, subscribe, close, renegotiate, track swaps) must
// never interleave, so each waits for every earlier one, whatever became of
// it. A session the SFU forgot (sessionGone), or whose last call ended with
// an unknown outcome, must never be used again: the first such failure
// poisons the queue for good, and every operation still waiting or queued
// later fails with a failure of the same kind whose message starts with
// "会话已失效，需要重建：". The room replaces the whole side instead of
// reviving a queue.
//
// The queue may go while operations are still in it (the room discards a
// side): they run on, and the callers get their results as usual.
class SfuSessionQueue {
public:
    using PoisonHandler = std::function<void(const SfuFailure&)>;

    // What a refused operation's message starts with.
    static constexpr QStringView rebuildPrefix = u"会话已失效，需要重建：";

    explicit SfuSessionQueue(QString sessionId);
    SfuSessionQueue(const SfuSessionQueue&) = delete;
    SfuSessionQueue& operator=(const SfuSessionQueue&) = delete;

    [[nodiscard]] const QString& sessionId() const { return state_->sessionId; }
    [[nodiscard]] bool isPoisoned() const { return state_->poisoned.has_value(); }
    // The failure that poisoned the queue; none while it is open.
    [[nodiscard]] const std::optional<SfuFailure>& poisonedBy() const { return state_->poisoned; }

    // Called once, with the poisoning failure, inside the failing operation
    // before its caller sees the failure, so the room starts its rebuild
    // before anyone reacts to the failure.
    void setOnPoison(PoisonHandler handler) { state_->onPoison = std::move(handler); }

    // Runs the operation once every earlier one has finished and returns its
    // result. The label names it in the poisoning log line ("publish",
    // "reconcile", ...). A poisoned queue refuses at once, without waiting.
    template <typename Operation,
              typename T = typename std::invoke_result_t<Operation&>::value_type>
    QCoro::Task<T> run(QString label, Operation operation)
    {
        return step<T>(state_, std::move(label),
                       std::function<QCoro::Task<T>()>(std::move(operation)));
    }

    // The failure a refused operation gets: the poisoning one's kind, code
    // and operation, its message after rebuildPrefix.
    [[nodiscard]] static SfuFailure rebuildRequired(const SfuFailure& poisoning);

private:
    struct State {
        QString sessionId;
        SerialTurns turns;
        std::optional<SfuFailure> poisoned;
        PoisonHandler onPoison;
    };

    // Only the first fatal failure counts.
    static void poison(State& state, const SfuFailure& failure, const QString& label);
    [[nodiscard]] static bool isFatal(const SfuFailure& failure);

    template <typename T>
    static QCoro::Task<T> step(std::shared_ptr<State> state, QString label,
                               std::function<QCoro::Task<T>()> operation)
    {
        if (state->poisoned)
            throw rebuildRequired(*state->poisoned);
        const SerialTurns::Turn turn = co_await state->turns.take();
        if (state->poisoned)
            throw rebuildRequired(*state->poisoned);
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation();
                co_return;
            } else {
                co_return co_await operation();
            }
        } catch (const SfuFailure& failure) {
            if (isFatal(failure))
                poison(*state, failure, label);
            throw;
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace tessaro
