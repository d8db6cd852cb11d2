#include "core/webrtc/peer_silence_watch.h"

namespace tessaro {

bool PeerSilenceWatch::look(bool heard, qint64 nowMs)
{
    if (state_ == PeerSilence::lost)
        return false;
    if (heard) {
        heardAtMs_ = nowMs;
        quietMs_ = 0;
        const bool changed = state_ == PeerSilence::quiet;
        state_ = PeerSilence::heard;
        return changed;
    }
    quietMs_ = nowMs - heardAtMs_;
    if (quietMs_ >= bounds_.lostAfterMs) {
        state_ = PeerSilence::lost;
        return true;
    }
    if (quietMs_ >= bounds_.quietAfterMs && state_ == PeerSilence::heard) {
        state_ = PeerSilence::quiet;
        return true;
    }
    return false;
}

} // namespace tessaro
