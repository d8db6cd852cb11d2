#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <optional>

namespace tessaro {

// What the SFU refused, or left unanswered, of the tracks the receive side
// asks for. Each track is taken as one publisher session gives it: what
// became of it says nothing of the session its publisher makes next, nor of
// the track once it is published again. Times are on the monotonic clock.
class SfuTrackRefusals {
public:
    // A track whose subscribe alone ended with an unknown outcome once more
    // waits this long before it is asked for again, step by step; past the
    // last step it waits the last step's time, again and again.
    static constexpr std::array<qint64, 3> retryStepsMs{30'000, 60'000, 120'000};

    // "<user>|<track>#<publisher session>".
    [[nodiscard]] static QString idOf(const QString& key, const QString& publisherSessionId);

    // Of a subscribe that failed as a whole without naming the track it
    // could not give: asked for alone, after the others, until it is held.
    void askAlone(const QString& id) { alone_.insert(id); }
    [[nodiscard]] bool asksAlone(const QString& id) const { return alone_.contains(id); }
    // Held at last: nothing of the above is left of it.
    void held(const QString& id);

    // A subscribe of this track alone ended with an unknown outcome (the
    // exchange failed or timed out): the SFU may well give it the next time,
    // yet each such failure costs the receive side its session, and with it
    // what the others are heard through. Unless it was asked for alone
    // already (its batch failed as a whole), it is asked for again at once,
    // alone, on the new session; after that it waits the next step.
    // Returns how long it waits (0: asked for at once).
    qint64 unanswered(const QString& id, qint64 nowMs);
    // Not to be asked for at nowMs.
    [[nodiscard]] bool waits(const QString& id, qint64 nowMs) const;
    // The epoch of every snapshot read. A track cannot be seen published
    // anew when that happened between two snapshots; the epoch shows that
    // the room changed since the first snapshot after its failure, and
    // then it is asked for at once. Never more than twice within a step:
    // after an ask brought forward, the next one waits at least until the
    // step it came in would have ended. Never longer than a step either,
    // whatever the room does.
    void sawEpoch(qint64 epoch);
    // When the first of the tracks that wait at nowMs may be asked for
    // again; none when none waits.
    [[nodiscard]] std::optional<qint64> nextAskMs(qint64 nowMs) const;

    // The tracks a snapshot lists. One it no longer lists was unpublished,
    // or its session ended: listed again, it is a new publish, asked for at
    // once.
    void keepOnly(const QSet<QString>& listed);

private:
    struct Unanswered {
        // Its failures that made it wait, one step each.
        int steps = 0;
        // Asked for again at this time, or from earliest on once the room
        // changed.
        qint64 dueMs = 0;
        qint64 earliestMs = 0;
        // The epoch of the first snapshot after its failure: what the room
        // looked like once that failure settled.
        std::optional<qint64> epoch;
        bool roomChanged = false;

        [[nodiscard]] qint64 askMs() const { return roomChanged ? earliestMs : dueMs; }
    };

    QSet<QString> alone_;
    QHash<QString, Unanswered> unanswered_;
};

} // namespace tessaro
