/*
 * Remembers each mid's last counter and when that value first appeared, and reports the mids whose
 * value is too old. order_ and entries_ must hold the same mids, so every method that adds or
 * drops one changes both.
 */
#include "domain/group_call/sfu_stream_watch.h"

#include <QSet>

namespace tessaro {

QStringList SfuStreamWatch::tick(const QList<std::pair<QString, qint64>>& counters, qint64 nowMs)
{
    QStringList stalled;
    QSet<QString> seen;
    for (const auto& [mid, counter] : counters) {
        seen.insert(mid);
        const auto it = entries_.find(mid);
        // Any other value counts as progress, even a smaller one, so a counter that starts over
        // also starts a new wait.
        if (it != entries_.end() && it->value == counter) {
            if (nowMs - it->sinceMs >= stallAfterMs)
                stalled << mid;
            continue;
        }
        if (it == entries_.end())
            order_ << mid;
        entries_.insert(mid, Entry{counter, nowMs});
    }
    // A mid missing from this reading keeps its old sinceMs: last changed at 1000, it is reported
    // from 9000 on, at each tick until it is dropped or moves.
    for (const QString& mid : std::as_const(order_)) {
        if (seen.contains(mid))
            continue;
        if (nowMs - entries_.value(mid).sinceMs >= stallAfterMs)
            stalled << mid;
    }
    return stalled;
}

void SfuStreamWatch::keep(const QStringList& mids)
{
    const QSet<QString> wanted(mids.cbegin(), mids.cend());
    order_.removeIf([&](const QString& mid) {
        if (wanted.contains(mid))
            return false;
        entries_.remove(mid);
        return true;
    });
}

void SfuStreamWatch::forget(const QString& mid)
{
    if (entries_.remove(mid))
        order_.removeOne(mid);
}

void SfuStreamWatch::reset()
{
    order_.clear();
    entries_.clear();
}

} // namespace tessaro
