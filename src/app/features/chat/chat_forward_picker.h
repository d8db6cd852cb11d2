#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QQuickItem;

namespace tessaro {

// Where the chat screen asks whom to forward a message to: the ids of the
// chosen conversations in the picker's order, or none when the user backs
// out. The window's picker is the forward picker sheet (SheetForwardPicker,
// features/message_media).
class ChatForwardPicker {
public:
    virtual ~ChatForwardPicker() = default;
    virtual QCoro::Task<std::optional<QStringList>> pickTargets(QQuickItem* context,
                                                                QString excludedConversationId) = 0;
};

extern const Provider<ChatForwardPicker> chatForwardPickerProvider;

} // namespace tessaro
