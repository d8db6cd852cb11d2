#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>

#include <optional>

namespace tessaro {

// How long a connected peer may go unheard before it counts as gone.
// webrtcbin 1.22 reports no failure when the far end simply stops (its agent
// runs no consent checks), so the connection checks itself: every
// checkEveryMs it reads the peer's receiver reports, which tell the newest
// packet of ours the peer got. Such a report proves both ways: the peer
// hears this side and this side hears the peer.
struct PeerSilenceBounds {
    qint64 checkEveryMs = 1'000;
    // Nothing of ours sent since then reported this long: the peer is quiet
    // (a call shows it reconnects).
    qint64 quietAfterMs = 4'000;
    // The same this long: the connection failed.
    qint64 lostAfterMs = 30'000;
};
enum class PeerSilence { heard, quiet, lost };

// The judgement over the looks at a peer's reports. The peer was last heard
// when this side sent the newest packet the peer reports having got: a
// report that comes late, or that the peer sent just before a cut, tells of
// packets sent a while ago, and dating the proof by the look that read it
// stretched the bounds by up to two report intervals. Quiet is the time since
// then, read from a clock that is never set, not a count of looks: on a
// loaded machine the looks come late, and counting them stretched a 30 s
// bound past 35 s.
class PeerSilenceWatch {
public:
    // Watching from startMs, when the peer was last heard (it connected).
    PeerSilenceWatch(PeerSilenceBounds bounds, qint64 startMs)
        : bounds_(bounds), heardAtMs_(startMs)
    {
    }

    // A look at nowMs. `reported`: the highest sequence number the peer's
    // reports say it got of each of our streams (by ssrc; the peer counts
    // the wraps itself). `sent`: the newest packet this side had sent of
    // each stream by now, counted past the wraps, read after the reports.
    // Returns true when the state changed.
    bool look(const QHash<quint32, quint32>& reported, const QHash<quint32, quint32>& sent,
              qint64 nowMs);

    [[nodiscard]] PeerSilence state() const { return state_; }
    // Quiet this long at the last look.
    [[nodiscard]] qint64 quietMs() const { return quietMs_; }
    // When this side sent the newest packet the peer reported.
    [[nodiscard]] qint64 heardAtMs() const { return heardAtMs_; }
    // How long after nowMs the next bound falls due if nothing is heard
    // meanwhile; none once lost.
    [[nodiscard]] std::optional<qint64> dueInMs(qint64 nowMs) const;

private:
    // Where one of our streams stood at a look.
    struct SentAt {
        quint32 number;
        qint64 atMs;
    };
    // When this side sent the packet the peer reported as `reported`, from
    // where the stream stood at the looks; none before the first of them.
    [[nodiscard]] static std::optional<qint64> sentAtMs(const QList<SentAt>& history,
                                                        quint32 reported);

    PeerSilenceBounds bounds_;
    PeerSilence state_ = PeerSilence::heard;
    qint64 heardAtMs_;
    // Since when the peer is quiet: only a packet sent after it proves it back.
    qint64 quietSinceMs_ = 0;
    qint64 quietMs_ = 0;
    // Per stream, oldest first: the last look at or before heardAtMs_ and
    // every one after it.
    QHash<quint32, QList<SentAt>> sent_;
};

} // namespace tessaro
