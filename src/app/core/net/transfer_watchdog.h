#pragma once

#include "core/util/scheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <memory>

class QNetworkReply;

namespace tessaro {

// Aborts a network reply that makes no progress for a while: no connection,
// no bytes sent, no bytes received. Every sign of progress starts the wait
// again, so a long upload that keeps moving is never cut off. Waits go
// through the injected scheduler.
class TransferWatchdog {
public:
    TransferWatchdog(Scheduler& scheduler, qint64 idleLimitMs, QNetworkReply* reply);
    ~TransferWatchdog();
    TransferWatchdog(const TransferWatchdog&) = delete;
    TransferWatchdog& operator=(const TransferWatchdog&) = delete;

    // Whether the reply was aborted for want of progress.
    [[nodiscard]] bool fired() const { return state_->fired; }
    // Stops watching without touching the scheduler again: for a transfer
    // whose owner (and with it, possibly, the scheduler) is gone. A pending
    // wait that still fires finds nothing to do.
    void abandon();

private:
    struct State {
        Scheduler& scheduler;
        qint64 idleLimitMs;
        QPointer<QNetworkReply> reply;
        Scheduler::TimerId timer = 0;
        bool fired = false;
        bool abandoned = false;
    };
    static void arm(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace tessaro
