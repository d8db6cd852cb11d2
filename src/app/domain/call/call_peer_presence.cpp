/*
 * Starts a detached call-controller task for each presence change of a peer, through a provider
 * that builds the adapter on the window's controller slot.
 */
#include "domain/call/call_peer_presence.h"

#include "core/platform/window_container.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller.h"

namespace tessaro {

namespace {
// Presence reaches whichever controller holds the line at that moment.
class ControllerPeerPresence final : public CallPeerPresence {
public:
    explicit ControllerPeerPresence(CallControllerSlot& slot) : slot_(slot) {}
    void peerOnline(const QString& userId) override
    {
        // The slot is asked at each event, so a controller swapped in later gets it; nobody waits
        // for the spawned task here.
        spawn(slot_.current()->peerOnline(userId), QStringLiteral("call peer online"));
    }
    void peerOffline(const QString& userId) override
    {
        spawn(slot_.current()->peerOffline(userId), QStringLiteral("call peer offline"));
    }

private:
    CallControllerSlot& slot_;
};
} // namespace

const Provider<CallPeerPresence> callPeerPresenceProvider{
    QStringLiteral("callPeerPresence"), [](WindowContainer& c) {
        return std::make_unique<ControllerPeerPresence>(c.read(callControllerProvider));
    }};

} // namespace tessaro
