/*
 * Derives a changed copy of a session snapshot and leaves the original untouched.
 */
#include "core/store/session_state.h"

namespace tessaro {

SessionState SessionState::copyWith(const Changes& changes) const
{
    SessionState next = *this;
    // An unset user already means "keep", so dropping the user needs its own flag, tested first.
    if (changes.clearUser)
        next.user.reset();
    else if (changes.user)
        next.user = changes.user;
    if (changes.config)
        next.config = *changes.config;
    if (changes.setting)
        next.setting = *changes.setting;
    if (changes.ready)
        next.ready = *changes.ready;
    if (changes.hasToken)
        next.hasToken = *changes.hasToken;
    return next;
}

} // namespace tessaro
