#include "session_listener.h"

#include "core/platform/window_container.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/chat/chat_sync_service.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "domain/group_call/group_call_session_host.h"

#include <optional>

namespace tessaro {

SessionReaction sessionReaction(const SessionState* previous, const SessionState& next)
{
    const bool signedIn = next.signedIn();
    const auto idOf = [](const SessionState& s) { return s.user ? s.user->id : QString(); };
    const bool userChanged = previous && idOf(*previous) != idOf(next) && signedIn;
    // Without a previous snapshot the earlier state is unknown, which differs
    // from both signed in and signed out.
    const std::optional<bool> wasSignedIn =
        previous ? std::optional<bool>(previous->signedIn()) : std::nullopt;
    SessionReaction reaction;
    if (wasSignedIn != signedIn || userChanged) {
        reaction.signOutSteps = !signedIn || userChanged;
        reaction.catchUp = signedIn;
    }
    return reaction;
}

void runSessionReaction(WindowContainer& container, const SessionReaction& reaction)
{
    const QString tag = logtag::session.toString();
    if (reaction.signOutSteps) {
        spawn(container.read(chatSyncServiceProvider).onLoggedOut(), tag);
        container.read(groupCallPresenceProvider).reset();
        // A sign-out, an account switch or cancellation and a sign-in as
        // another user have ended the call already, under the old session
        // (SessionEndSteps). This end is for the ends that come with a dead
        // token (a relogin, a forced sign-out), where no leave can succeed.
        spawn(container.read(groupCallSessionProvider).end(), tag);
    }
    if (reaction.catchUp)
        spawn(container.read(chatSyncServiceProvider).catchUp(), tag);
}

} // namespace tessaro
