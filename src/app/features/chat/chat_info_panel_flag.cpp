/*
 * Provides the window's information panel flag, which needs nothing from the container.
 */
#include "features/chat/chat_info_panel_flag.h"

namespace tessaro {

const Provider<ChatInfoPanelFlag> chatInfoPanelProvider{
    QStringLiteral("chatInfoPanel"),
    [](WindowContainer&) { return std::make_unique<ChatInfoPanelFlag>(); }};

} // namespace tessaro
