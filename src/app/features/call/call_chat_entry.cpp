/*
 * Answers the chat side's questions about calls, and starts them, through the window's providers.
 * Each method reads its provider at the moment it is called and keeps no copy, so the answer is as
 * fresh as the provider's. The factory hands the adapter out as a ChatCallEntry, which hides the
 * call types from its users.
 */
#include "features/call/call_chat_entry.h"

#include "core/platform/window_container.h"
#include "domain/call/call_controller.h"
#include "domain/group_call/group_call_session_host.h"
#include "features/chat/chat_call_entry.h"

namespace tessaro {

namespace {
class ControllerCallEntry final : public ChatCallEntry {
public:
    // Reads the call side only when asked, so a screen that never calls
    // makes no controller.
    explicit ControllerCallEntry(WindowContainer& container) : c_(container) {}

    [[nodiscard]] bool callBusy() const override { return c_.read(callBusyProvider).busy(); }
    [[nodiscard]] bool groupCallBusy() const override
    {
        return c_.read(groupCallBusyProvider).busy();
    }
    [[nodiscard]] bool lineIdle() const override
    {
        // Asks the controller's own session, not the busy provider that callBusy() uses.
        return !c_.read(callControllerProvider).current()->session().isActive();
    }
    QCoro::Task<> start(ChatCallRequest request) override
    {
        CallStart call;
        call.avatar = request.avatar;
        call.peerId = request.peerId;
        call.peerName = request.peerName;
        call.simpleChat = request.simpleChat;
        call.webrtc = request.webrtc;
        call.type = request.type;
        co_await c_.read(callControllerProvider).current()->start(call);
    }

private:
    // Borrowed: the container must outlive this entry.
    WindowContainer& c_;
};
} // namespace

std::unique_ptr<ChatCallEntry> makeControllerCallEntry(WindowContainer& container)
{
    return std::make_unique<ControllerCallEntry>(container);
}

} // namespace tessaro
