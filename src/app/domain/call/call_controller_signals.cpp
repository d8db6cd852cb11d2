// Signals the call sends: one at a time as the machine asks, the ICE
// candidates queued in gathering order and tried up to three times each.

#include "domain/call/call_controller_impl.h"

#include "core/util/log.h"
#include "core/util/spawn.h"

#include <QJsonValue>
#include <QPointer>

#include <optional>

namespace tessaro {

// Sends one signal and feeds the reply to the machine, whose outcome is dispatched in turn.
// Failures are handled here and not thrown to the caller.
QCoro::Task<> CallController::Impl::sendNow(QJsonObject request, bool replyMatters)
{
    QPointer<CallController> self(&q);
    // A reset while the signal is on its way raises epoch; the comparison below then keeps the
    // late reply or failure from the fresh session.
    const quint64 start = epoch;
    // The event and the id are read now because the request is moved away by the send.
    const QString event = request.value(u"event").toString();
    const QString callId = request.value(u"id").toString();
    const bool busy = event == u"busy";
    recorder.signalSent(event);
    refresh();
    QJsonObject reply;
    // The failure is carried out of the catch block because C++ allows no co_await inside a
    // handler, and ending the call needs one.
    std::optional<QString> failure;
    try {
        reply = co_await sendSignal(std::move(request));
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) {
        if (!self)
            co_return;
        recorder.signalFailed(event, *failure);
        refresh();
        logEvent(logTag, QStringLiteral("信令发送失败：") + *failure);
        // The caller waits for the callee's "acceptRtc" and "answer": without
        // them the callee's call only looks connected, so losing one ends the
        // call as a lost connection does.
        if ((event == u"acceptRtc" || event == u"answer") && replyMatters && !disposed() &&
            epoch == start && machine.session().id == callId)
            co_await handleConnectionFailed(event + QStringLiteral(" 没发出去：") + *failure);
        co_return;
    }
    // self comes first: once the controller is gone, the members tested after it must not be read.
    if (!self || disposed() || busy || !replyMatters || epoch != start)
        co_return;
    co_await dispatch(machine.signalAccepted(reply));
}

void CallController::Impl::queueCandidate(const QJsonObject& request)
{
    if (ended || disposed())
        return;
    candidates.push_back(request);
    // One drain runs at a time, which keeps the gathering order. A QCoro task runs at once up to
    // its first suspension, so draining is set before another candidate can arrive, and the
    // running loop picks that one up.
    if (!draining)
        spawn(drainCandidates(), QStringLiteral("call candidates"));
}

QCoro::Task<> CallController::Impl::drainCandidates()
{
    QPointer<CallController> self(&q);
    draining = true;
    while (!candidates.empty()) {
        QJsonObject next = candidates.front();
        // Taken out before the await, since new candidates may be appended to the deque meanwhile.
        candidates.pop_front();
        co_await sendCandidate(std::move(next));
        // Leaves draining as it is, because it went with the controller.
        if (!self)
            co_return;
    }
    draining = false;
}

QCoro::Task<> CallController::Impl::sendCandidate(QJsonObject request)
{
    QPointer<CallController> self(&q);
    // Candidates still queued when the call ends are dropped here one by one, so the drain loop
    // runs empty without sending.
    if (ended || disposed())
        co_return;
    const QString event = request.value(u"event").toString();
    // Counted once per candidate; the retries below don't add to it.
    recorder.signalSent(event);
    refresh();
    constexpr int attempts = 3;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        QJsonObject reply;
        QString error;
        try {
            // The request is copied, not moved, because a further attempt needs it again.
            reply = co_await sendSignal(request);
        } catch (const std::exception& e) {
            error = errorText(e);
        }
        if (!self)
            co_return;
        if (error.isEmpty()) {
            if (!disposed())
                co_await dispatch(machine.signalAccepted(reply));
            co_return;
        }
        // Attempts 1 and 2 leave a retry line in the timeline and go round at once; attempt 3
        // records the failure. A lost candidate doesn't end the call by itself.
        if (attempt < attempts) {
            recorder.event(event + QStringLiteral(" 第 ") + QString::number(attempt) +
                           QStringLiteral(" 次未发出，重试：") + error);
            refresh();
            if (ended || disposed())
                co_return;
        } else {
            recorder.signalFailed(event, error);
            refresh();
            logEvent(logTag, event + QStringLiteral(" 发送失败（已重试 ") +
                               QString::number(attempts) + QStringLiteral(" 次）：") + error);
        }
    }
}

} // namespace tessaro
