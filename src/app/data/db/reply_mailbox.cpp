/*
 * Queues functions onto the event loop of a thread that awaits database calls, through an object
 * that each such thread owns.
 */
#include "data/db/reply_mailbox.h"

#include <QMetaObject>

namespace tessaro::detail {
namespace {

// One per thread that awaits database calls; ends with its thread.
struct ThreadMailbox {
    std::unique_ptr<QObject> target = std::make_unique<QObject>();
    std::shared_ptr<ReplyMailbox> mailbox = std::make_shared<ReplyMailbox>(target.get());

    ~ThreadMailbox() { mailbox->detach(); }
};

} // namespace

bool ReplyMailbox::post(std::function<void()> fn)
{
    // Held across the queueing as well as the check, so detach cannot finish, and the target
    // cannot die, between the two.
    const std::lock_guard lock(mutex_);
    if (!target_)
        return false;
    QMetaObject::invokeMethod(target_, std::move(fn), Qt::QueuedConnection);
    return true;
}

void ReplyMailbox::detach()
{
    const std::lock_guard lock(mutex_);
    target_ = nullptr;
}

std::shared_ptr<ReplyMailbox> ReplyMailbox::forCurrentThread()
{
    thread_local ThreadMailbox threadMailbox;
    return threadMailbox.mailbox;
}

} // namespace tessaro::detail
