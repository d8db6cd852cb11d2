#pragma once

#include "domain/notify/message_notifier.h"

namespace tessaro::test {

// Announces nothing: for tests and programs whose window must not alert or
// show notifications.
class SilentNotifier final : public MessageNotifier {
public:
    QCoro::Task<> onIncoming(std::optional<Conversation>, Message, QString, AppSetting) override
    {
        co_return;
    }
};

} // namespace tessaro::test
