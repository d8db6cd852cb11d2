#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace tessaro::detail {

// Carries functions from the database worker back to the thread of a QObject.
// Posting is safe from any thread; once the target is detached (it is about to
// die), posts are dropped instead of reaching a dead object.
class ReplyMailbox {
public:
    explicit ReplyMailbox(QObject* target) : target_(target) {}

    // Queues fn on the target's thread. False when the target is detached.
    bool post(std::function<void()> fn);
    void detach();

    // The mailbox of the calling thread: calls awaited on this thread resume
    // here. It lives as long as the thread, so an awaiting coroutine is
    // resumed even when the object that started the call is gone.
    [[nodiscard]] static std::shared_ptr<ReplyMailbox> forCurrentThread();

private:
    std::mutex mutex_;
    QObject* target_;
};

} // namespace tessaro::detail
