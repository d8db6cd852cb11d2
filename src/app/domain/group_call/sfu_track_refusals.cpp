/*
 * Decides when a failed track may be asked for again. One set marks the tracks to ask for alone,
 * and a table holds the waits of those that failed alone. unanswered starts or renews a wait,
 * sawEpoch can shorten it, and held and keepOnly remove it.
 */
#include "domain/group_call/sfu_track_refusals.h"

#include <algorithm>

namespace tessaro {

QString SfuTrackRefusals::idOf(const QString& key, const QString& publisherSessionId)
{
    return key + u'#' + publisherSessionId;
}

void SfuTrackRefusals::held(const QString& id)
{
    alone_.remove(id);
    unanswered_.remove(id);
}

qint64 SfuTrackRefusals::unanswered(const QString& id, qint64 nowMs)
{
    if (!alone_.contains(id)) {
        alone_.insert(id);
        return 0;
    }
    Unanswered& entry = unanswered_[id];
    // steps still counts only the earlier waits here: 0, 1 and 2 give 30, 60 and 120 s, and the
    // cap keeps later ones at the last index.
    const qint64 step =
        retryStepsMs[std::min<std::size_t>(std::size_t(entry.steps), retryStepsMs.size() - 1)];
    // Asked for early, as the room changed: a change brings no other ask
    // forward before the step it came in would have ended.
    const bool early = entry.steps > 0 && nowMs < entry.dueMs;
    ++entry.steps;
    // Failed at 0, a track is due at 30000. If a room change lets it be asked for at 10000 and it
    // fails again, it is due at 70000, and a further change brings that forward only to 30000.
    entry.earliestMs = early ? entry.dueMs : nowMs;
    entry.dueMs = nowMs + step;
    // Without a fresh baseline, the change that allowed this ask would shorten the new wait too.
    entry.epoch.reset();
    entry.roomChanged = false;
    return step;
}

bool SfuTrackRefusals::waits(const QString& id, qint64 nowMs) const
{
    const auto it = unanswered_.constFind(id);
    return it != unanswered_.cend() && nowMs < it->askMs();
}

void SfuTrackRefusals::sawEpoch(qint64 epoch)
{
    for (Unanswered& entry : unanswered_) {
        if (!entry.epoch)
            entry.epoch = epoch;
        else if (*entry.epoch != epoch)
            entry.roomChanged = true;
    }
}

std::optional<qint64> SfuTrackRefusals::nextAskMs(qint64 nowMs) const
{
    std::optional<qint64> next;
    for (const Unanswered& entry : unanswered_) {
        // Strictly later, to agree with waits: a track due exactly now no longer waits.
        if (entry.askMs() > nowMs)
            next = std::min(next.value_or(entry.askMs()), entry.askMs());
    }
    return next;
}

void SfuTrackRefusals::keepOnly(const QSet<QString>& listed)
{
    alone_.intersect(listed);
    unanswered_.removeIf(
        [&](QHash<QString, Unanswered>::iterator it) { return !listed.contains(it.key()); });
}

} // namespace tessaro
