/*
 * Puts a restartable idle limit on a network reply. The constructor starts the first wait, and
 * upload, download and header signals each replace it with a new one of full length. A wait that
 * runs out aborts the reply. Callbacks hold the shared state weakly, so one that outlives the
 * watchdog does nothing.
 */
#include "core/net/transfer_watchdog.h"

#include <QNetworkReply>

namespace tessaro {

TransferWatchdog::TransferWatchdog(Scheduler& scheduler, qint64 idleLimitMs, QNetworkReply* reply)
    : state_(std::make_shared<State>(State{scheduler, idleLimitMs, reply}))
{
    arm(state_);
    const std::weak_ptr<State> weak = state_;
    const auto progress = [weak] {
        if (const auto state = weak.lock())
            arm(state);
    };
    connections_ = {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, progress),
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progress),
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, progress),
    };
}

TransferWatchdog::~TransferWatchdog()
{
    for (const auto& connection : connections_)
        QObject::disconnect(connection);
    // After abandon() the scheduler may already be destroyed, so the reference to it must not be
    // used.
    if (!state_->abandoned)
        state_->scheduler.cancel(state_->timer);
}

void TransferWatchdog::abandon()
{
    for (const auto& connection : connections_)
        QObject::disconnect(connection);
    connections_.clear();
    state_->abandoned = true;
    state_->reply = nullptr;
}

void TransferWatchdog::arm(const std::shared_ptr<State>& state)
{
    if (state->fired || !state->reply || state->reply->isFinished())
        return;
    // The old wait goes first, so at most one is pending: with a limit of 30000, progress at 20000
    // moves the abort to 50000.
    state->scheduler.cancel(state->timer);
    const std::weak_ptr<State> weak = state;
    state->timer = state->scheduler.schedule(state->idleLimitMs, [weak] {
        const auto current = weak.lock();
        if (!current || !current->reply || current->reply->isFinished())
            return;
        // Set before abort(), which emits finished() synchronously, so a handler that asks fired()
        // already sees true.
        current->fired = true;
        current->reply->abort();
    });
}

} // namespace tessaro
