#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

// The ring tone while a one-to-one call rings and the short tone when a call
// ends. None of these throws: a failure of the sound is logged and swallowed.
class CallTones {
public:
    virtual ~CallTones() = default;
    // Starts the looping ring tone unless it is already ringing.
    virtual QCoro::Task<> startRing() = 0;
    virtual QCoro::Task<> stopRing() = 0;
    // Plays the hang-up tone once, until it has played out.
    virtual QCoro::Task<> playHangup() = 0;
    // Releases the players.
    virtual QCoro::Task<> dispose() = 0;
};

extern const Provider<CallTones> callTonesProvider;

} // namespace tessaro
