/*
 * Provides the window's forward picker, built by SheetForwardPicker::forWindow, behind the
 * ChatForwardPicker interface.
 */
#include "features/chat/chat_forward_picker.h"

#include "features/message_media/forward_picker.h"

namespace tessaro {

const Provider<ChatForwardPicker> chatForwardPickerProvider{
    QStringLiteral("chatForwardPicker"),
    [](WindowContainer& c) { return SheetForwardPicker::forWindow(c); }};

} // namespace tessaro
