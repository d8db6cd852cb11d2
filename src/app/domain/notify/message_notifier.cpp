#include "domain/notify/message_notifier.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<> SilentMessageNotifier::onIncoming(std::optional<Conversation>, Message, QString,
                                                AppSetting)
{
    co_return;
}

const Provider<MessageNotifier> messageNotifierProvider{
    QStringLiteral("messageNotifier"),
    [](WindowContainer&) { return std::make_unique<SilentMessageNotifier>(); }};

} // namespace tessaro
