/*
 * Keeps a bounded timeline of steps next to running counters and renders both as text. record and
 * increment finish their changes before they emit changed, so a directly connected slot reads the
 * new values. Entry times are offsets from the clock reading taken in the constructor.
 */
#include "domain/group_call/sfu_trace.h"

#include "core/util/clock.h"
#include "core/util/log.h"

namespace tessaro {

QString SfuTraceEntry::label() const
{
    // Divided as a double to keep the fraction: 12345 ms gives "+12.3s".
    return QStringLiteral("+") + QString::number(double(offsetMs) / 1000.0, 'f', 1) + u's';
}

QString SfuTraceEntry::toString() const
{
    QString line = label() + u' ' + text;
    if (failure)
        line += QStringLiteral("  ← 失败");
    return line;
}

SfuTrace::SfuTrace(const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), startMs_(clock.monotonicMs())
{}

void SfuTrace::record(const QString& text, bool failure)
{
    logEvent(groupCallLogTag, failure ? QStringLiteral("✗ ") + text : text);
    // The text is kept without the log's failure mark, since toString adds its own.
    entries_.append({clock_.monotonicMs() - startMs_, text, failure});
    while (entries_.size() > capacity)
        entries_.removeFirst();
    // Counted here, so a caller that also increments failures would count the same one twice.
    if (failure)
        ++counters_.failures;
    emit changed();
}

void SfuTrace::increment(qint64 SfuTraceCounters::*counter)
{
    ++(counters_.*counter);
    emit changed();
}

QString SfuTrace::counters() const
{
    const SfuTraceCounters& c = counters_;
    return QStringLiteral(
               "发布 %1 · 订阅 %2 · 重协商 %3 · 关闭 %4 · 重建 %5 · 失败 %6 · 心跳 %7（失败 %8）")
        .arg(c.publishes)
        .arg(c.subscribes)
        .arg(c.renegotiations)
        .arg(c.closes)
        .arg(c.rebuilds)
        .arg(c.failures)
        .arg(c.heartbeats)
        .arg(c.heartbeatFailures);
}

} // namespace tessaro
