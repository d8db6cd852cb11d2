#pragma once

#include <QtGlobal>

namespace tessaro {

// How long a connected peer may go unheard before it counts as gone.
// webrtcbin 1.22 reports no failure when the far end simply stops (its agent
// runs no consent checks), so the connection checks itself: every
// checkEveryMs it looks whether the peer's receiver reports tell of newer
// packets of ours than at the last look. Such a report proves both ways:
// the peer hears this side and this side hears the peer.
struct PeerSilenceBounds {
    qint64 checkEveryMs = 1'000;
    // No such report this long: the peer is quiet (a call shows it reconnects).
    qint64 quietAfterMs = 4'000;
    // No such report this long: the connection failed.
    qint64 lostAfterMs = 30'000;
};
enum class PeerSilence { heard, quiet, lost };

// The judgement over the looks at a peer's reports. Quiet is the time since
// the peer last proved it hears us, read from a clock that is never set, not
// a count of looks: on a loaded machine the looks come late, and counting
// them stretched a 30 s bound past 35 s.
class PeerSilenceWatch {
public:
    // Watching from startMs, when the peer was last heard (it connected).
    PeerSilenceWatch(PeerSilenceBounds bounds, qint64 startMs)
        : bounds_(bounds), heardAtMs_(startMs)
    {
    }

    // A look at nowMs: heard when a report told of progress since the last
    // look. Returns true when the state changed.
    bool look(bool heard, qint64 nowMs);

    [[nodiscard]] PeerSilence state() const { return state_; }
    // Quiet this long at the last look.
    [[nodiscard]] qint64 quietMs() const { return quietMs_; }

private:
    PeerSilenceBounds bounds_;
    PeerSilence state_ = PeerSilence::heard;
    qint64 heardAtMs_;
    qint64 quietMs_ = 0;
};

} // namespace tessaro
