#pragma once

#include "core/platform/provider.h"
#include "domain/group_call/sfu_local_media.h"
#include "domain/group_call/sfu_peer_connection.h"

namespace tessaro {

// A fresh connection to the SFU for each side of a room: ICE from the
// session's chat settings and the TURN service, the window's local media
// for the tracks it sends.
extern const Provider<SfuConnectionFactory> sfuConnectionFactoryProvider;

// The member's own media in this window, shared by one group call after
// another.
extern const Provider<SfuLocalMedia> sfuLocalMediaProvider;

} // namespace tessaro
