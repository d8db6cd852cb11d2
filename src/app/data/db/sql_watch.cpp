/*
 * Passes a watched query's results to the receiver's hook and signals, and takes the watch off its
 * worker when the link is destroyed.
 */
#include "data/db/sql_watch.h"

#include "data/db/sql_worker.h"

#include <QPointer>

namespace tessaro {

SqlWatchReceiver::SqlWatchReceiver() = default;
SqlWatchReceiver::~SqlWatchReceiver() = default;

void SqlWatchReceiver::accept(std::shared_ptr<const void> result)
{
    latest_ = std::move(result);
    // The hook may end the watch, and this object with it.
    const QPointer<SqlWatchReceiver> self(this);
    // Runs a copy, since the hook may replace hook_ or destroy this object while it is running.
    if (auto hook = hook_)
        hook();
    if (self)
        emit delivered();
}

void SqlWatchReceiver::reject(const QString& message)
{
    emit failed(message);
}

namespace detail {

WatchLink::WatchLink(std::shared_ptr<SqlWorker> worker, std::unique_ptr<SqlWatchReceiver> receiver,
                     std::shared_ptr<ReplyMailbox> mailbox)
    : worker_(std::move(worker)), receiver_(std::move(receiver)), mailbox_(std::move(mailbox))
{}

void WatchLink::rerun() const
{
    // Ids start at 1, so 0 means no watch was registered.
    if (worker_ && id_ != 0)
        worker_->rerunWatch(id_);
}

WatchLink::~WatchLink()
{
    // Detached first: removeWatch only queues the removal, and the worker may still run the watch
    // before that.
    mailbox_->detach();
    if (worker_ && id_ != 0)
        worker_->removeWatch(id_);
}

} // namespace detail
} // namespace tessaro
