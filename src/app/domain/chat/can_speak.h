#pragma once

#include "data/model/conversation.h"

namespace tessaro {

// Whether the signed-in user may post in a conversation. Only groups restrict
// it, through the mute setting a group keeps in its extra map ("setting",
// "nospeak"): 1 lets only the owner and managers post, 2 only the owner, and
// any higher value nobody.
[[nodiscard]] bool canSpeak(const Conversation& conversation);

} // namespace tessaro
