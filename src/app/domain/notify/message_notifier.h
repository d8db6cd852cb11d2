#pragma once

#include "core/i18n/translate.h"
#include "core/platform/provider.h"
#include "core/model/app_setting.h"
#include "data/model/conversation.h"
#include "data/model/message.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace tessaro {

class AppForeground;
class MessageAlerter;
class MessageNotificationPresenter;

// Tells the user about a newly stored incoming message: nothing, an alert or
// a system notification, as the settings and the window's state say.
class MessageNotifier {
public:
    virtual ~MessageNotifier() = default;
    // conversation: none for a message of the system notices.
    virtual QCoro::Task<> onIncoming(std::optional<Conversation> conversation, Message message,
                                     QString myUserId, AppSetting setting) = 0;
    // Whether an announcement made now is an alert, whose sound the alerter
    // waits for, rather than a notification.
    [[nodiscard]] virtual bool alertsNow() const { return false; }
};

// The window's notifier: nothing for the user's own messages or a muted
// conversation (mentions included); while the window is in front the alert
// (sound and vibration as the setting says); otherwise the system
// notification of the message. A failing show reaches the caller.
class LiveMessageNotifier final : public MessageNotifier {
public:
    LiveMessageNotifier(MessageNotificationPresenter& presenter, MessageAlerter& alerter,
                        const AppForeground& foreground, Translate translate);

    QCoro::Task<> onIncoming(std::optional<Conversation> conversation, Message message,
                             QString myUserId, AppSetting setting) override;
    [[nodiscard]] bool alertsNow() const override;

private:
    MessageNotificationPresenter& presenter_;
    MessageAlerter& alerter_;
    const AppForeground& foreground_;
    Translate translate_;
};

extern const Provider<MessageNotifier> messageNotifierProvider;

} // namespace tessaro
