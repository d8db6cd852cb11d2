/*
 * Announces new messages from a queue, in the order they were pushed. push appends an entry and
 * starts drain unless one is running; drain takes entries from the front until none is left, so
 * those pushed meanwhile join the same run. alertsNow decides whether drain waits for an
 * announcement to end.
 */
#include "domain/notify/announcement_chain.h"

#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/notify/message_notifier.h"

#include <utility>

namespace tessaro {

namespace {
const QString kTag = QStringLiteral("[提醒]");
} // namespace

AnnouncementChain::AnnouncementChain(MessageNotifier& notifier, QObject* parent)
    : QObject(parent), notifier_(notifier)
{}

void AnnouncementChain::push(std::optional<Conversation> conversation, Message message,
                             QString myUserId, AppSetting setting)
{
    pending_.push_back(
        {std::move(conversation), std::move(message), std::move(myUserId), std::move(setting)});
    if (!draining_)
        spawn(drain(), kTag);
}

QCoro::Task<> AnnouncementChain::drain()
{
    const OwnerGuard guard(this);
    draining_ = true;
    struct Done {
        QPointer<AnnouncementChain> self;
        // Runs on every way out, exceptions included, so a later push can start a new drain. The
        // pointer is null if the chain was destroyed while the coroutine waited.
        ~Done()
        {
            if (self)
                self->draining_ = false;
        }
    } done{this};
    while (!pending_.empty()) {
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        const bool alert = notifier_.alertsNow();
        QCoro::Task<> announcement = notifier_.onIncoming(
            std::move(next.conversation), std::move(next.message), std::move(next.myUserId),
            std::move(next.setting));
        if (alert) {
            spawn(std::move(announcement), kTag);
            continue;
        }
        try {
            co_await guard(std::move(announcement));
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception& e) {
            // One notification that could not be shown does not hold back the next.
            logEvent(kTag, QStringLiteral("新消息通知失败：") + QString::fromUtf8(e.what()));
        }
    }
}

} // namespace tessaro
