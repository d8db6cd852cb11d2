#pragma once

#include "core/platform/provider.h"
#include "data/model/app_setting.h"
#include "data/model/conversation.h"
#include "data/model/message.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace tessaro {

// Tells the user about a newly stored incoming message: nothing, an alert or
// a system notification, as the settings and the window's state say.
class MessageNotifier {
public:
    virtual ~MessageNotifier() = default;
    // conversation: none for a message of the system notices.
    virtual QCoro::Task<> onIncoming(std::optional<Conversation> conversation, Message message,
                                     QString myUserId, AppSetting setting) = 0;
};

// Announces nothing.
class SilentMessageNotifier final : public MessageNotifier {
public:
    QCoro::Task<> onIncoming(std::optional<Conversation> conversation, Message message,
                             QString myUserId, AppSetting setting) override;
};

extern const Provider<MessageNotifier> messageNotifierProvider;

} // namespace tessaro
