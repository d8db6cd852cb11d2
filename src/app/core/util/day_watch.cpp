#include "core/util/day_watch.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace tessaro {

DayWatch::DayWatch(const Clock& clock, Scheduler& scheduler, Changed changed)
    : clock_(clock), scheduler_(scheduler), changed_(std::move(changed)),
      lastLookMs_(clock.nowMs())
{
    arm();
}

DayWatch::~DayWatch()
{
    scheduler_.cancel(timer_);
}

void DayWatch::check()
{
    const QTimeZone zone = clock_.timeZone();
    const qint64 now = clock_.nowMs();
    const qint64 previous = lastLookMs_;
    lastLookMs_ = now;
    const bool changed = QDateTime::fromMSecsSinceEpoch(previous, zone).date() !=
                         QDateTime::fromMSecsSinceEpoch(now, zone).date();
    arm();
    if (changed && changed_)
        changed_(previous);
}

void DayWatch::arm()
{
    scheduler_.cancel(timer_);
    const QTimeZone zone = clock_.timeZone();
    const qint64 now = clock_.nowMs();
    // The next day's start from the calendar (a day around a daylight-saving
    // change is 23 or 25 hours long), or sooner: a sleep stretches any wait.
    const qint64 midnight =
        QDateTime::fromMSecsSinceEpoch(now, zone).date().addDays(1).startOfDay(zone).toMSecsSinceEpoch();
    timer_ = scheduler_.schedule(std::clamp<qint64>(midnight - now, 1, kLookEveryMs),
                                 [this] { check(); });
}

} // namespace tessaro
