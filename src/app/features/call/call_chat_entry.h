#pragma once

#include <memory>

namespace tessaro {

class ChatCallEntry;
class WindowContainer;

// The chat page's and the user detail page's way into the window's call
// controller.
[[nodiscard]] std::unique_ptr<ChatCallEntry> makeControllerCallEntry(WindowContainer& container);

} // namespace tessaro
