#include "features/chat/chat_forward_picker.h"

#include "core/util/log.h"
#include "features/message_media/forward_picker.h"

namespace tessaro {

QCoro::Task<std::optional<QStringList>> NoForwardPicker::pickTargets(QQuickItem*, QString)
{
    logEvent(u"[消息]", u"转发对象选择还没有界面，未选择任何会话");
    co_return std::nullopt;
}

const Provider<ChatForwardPicker> chatForwardPickerProvider{
    QStringLiteral("chatForwardPicker"),
    [](WindowContainer& c) { return SheetForwardPicker::forWindow(c); }};

} // namespace tessaro
