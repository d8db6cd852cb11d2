/*
 * Decides how an incoming message reaches the user. Own and muted messages are dropped first, then
 * the window's state picks between the alerter and the presenter, so one message never goes to
 * both. The injected services are held by reference and must outlive the notifier.
 */
#include "domain/notify/message_notifier.h"

#include "core/audio/message_alerter.h"
#include "core/i18n/app_i18n.h"
#include "core/notify/message_notification_presenter.h"
#include "core/platform/app_foreground.h"
#include "core/platform/window_container.h"
#include "domain/notify/message_notification_rules.h"

namespace tessaro {

LiveMessageNotifier::LiveMessageNotifier(MessageNotificationPresenter& presenter,
                                         MessageAlerter& alerter, const AppForeground& foreground,
                                         Translate translate)
    : presenter_(presenter), alerter_(alerter), foreground_(foreground),
      translate_(std::move(translate))
{}

// The arguments are taken by value because the coroutine can still be suspended after the caller's
// own objects are gone.
QCoro::Task<> LiveMessageNotifier::onIncoming(std::optional<Conversation> conversation,
                                              Message message, QString myUserId, AppSetting setting)
{
    if (message.fromUserId == myUserId)
        co_return;
    // Muted means silent, even for a message that mentions the user.
    if (conversation && conversation->isNotice == 0)
        co_return;
    if (foreground_.state()) {
        co_await alerter_.alert(setting);
        co_return;
    }
    // A message without a conversation gets this far too, as the mute test applies only when there
    // is one. An empty result means there is nothing to show.
    const std::optional<MessageNotification> notification =
        messageNotificationOf(conversation, message, myUserId, translate_);
    if (notification)
        co_await presenter_.show(*notification);
}

bool LiveMessageNotifier::alertsNow() const
{
    return foreground_.state();
}

const Provider<MessageNotifier> messageNotifierProvider{
    QStringLiteral("messageNotifier"), [](WindowContainer& c) {
        return std::make_unique<LiveMessageNotifier>(
            c.read(messageNotificationPresenterProvider), c.read(messageAlerterProvider),
            c.read(appForegroundProvider), c.read(appI18nProvider).translator());
    }};

} // namespace tessaro
