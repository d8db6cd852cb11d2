/*
 * Holds the failure side of the queue: which failures end a session, how the first is recorded,
 * and what refused callers get. The header's step template calls isFatal and then poison from its
 * catch block while it still holds its turn. The next waiter therefore finds the queue already
 * poisoned when its own turn comes.
 */
#include "domain/group_call/sfu_session_queue.h"

#include "core/util/log.h"
#include "domain/group_call/sfu_trace.h"

namespace tessaro {

SfuSessionQueue::SfuSessionQueue(QString sessionId) : state_(std::make_shared<State>())
{
    state_->sessionId = std::move(sessionId);
}

SfuFailure SfuSessionQueue::rebuildRequired(const SfuFailure& poisoning)
{
    return {poisoning.kind(), rebuildPrefix.toString() + poisoning.message(), poisoning.code(),
            poisoning.operation()};
}

bool SfuSessionQueue::isFatal(const SfuFailure& failure)
{
    return failure.kind() == SfuFailureKind::sessionGone ||
           failure.kind() == SfuFailureKind::unknownOutcome;
}

void SfuSessionQueue::poison(State& state, const SfuFailure& failure, const QString& label)
{
    if (state.poisoned)
        return;
    // Set before the handler runs, so an operation the handler puts on this queue is refused at
    // once.
    state.poisoned = failure;
    logEvent(groupCallLogTag, QStringLiteral("会话 ") + state.sessionId +
                                    QStringLiteral(" 判定为不可用（") + label + u'：' +
                                    sfuFailureKindName(failure.kind()) +
                                    QStringLiteral("），需要换新会话重建"));
    // A copy: the handler may replace itself or drop the queue.
    if (const PoisonHandler handler = state.onPoison)
        handler(*state.poisoned);
}

} // namespace tessaro
