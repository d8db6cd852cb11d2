#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

namespace tessaro {

class Clock;

// The area tag of every group-call log line.
inline constexpr QStringView groupCallLogTag = u"[群通话]";

// One step of a room's timeline.
struct SfuTraceEntry {
    // Since the trace began.
    qint64 offsetMs = 0;
    QString text;
    bool failure = false;

    // "+12.3s": the offset in seconds with one decimal.
    [[nodiscard]] QString label() const;
    // The label, a blank and the text; a failure ends with "  ← 失败".
    [[nodiscard]] QString toString() const;

    bool operator==(const SfuTraceEntry&) const = default;
};

// How often the room did each kind of step; never reset.
struct SfuTraceCounters {
    qint64 publishes = 0;         // publish exchanges
    qint64 subscribes = 0;        // subscribe exchanges
    qint64 renegotiations = 0;    // local answers returned to the SFU
    qint64 closes = 0;            // subscription close exchanges
    qint64 rebuilds = 0;          // side rebuilds
    qint64 failures = 0;          // entries recorded as failures
    qint64 heartbeats = 0;        // heartbeats answered
    qint64 heartbeatFailures = 0; // heartbeat ticks that failed

    bool operator==(const SfuTraceCounters&) const = default;
};

// A room's timeline: its last 80 steps, each also written to the log, and
// its step counters, for the diagnostics sheet. Lives as long as its room.
class SfuTrace : public QObject {
    Q_OBJECT
public:
    static constexpr int capacity = 80;

    explicit SfuTrace(const Clock& clock, QObject* parent = nullptr);

    // Logs "[群通话]", " ✗" for a failure, a blank and the text, and keeps
    // the entry (dropping the oldest past the capacity). A failure entry
    // also counts as a failure.
    void record(const QString& text, bool failure = false);

    // Oldest first.
    [[nodiscard]] const QList<SfuTraceEntry>& entries() const { return entries_; }
    [[nodiscard]] const SfuTraceCounters& tally() const { return counters_; }
    // The room counts a step: trace.increment(&SfuTraceCounters::publishes).
    void increment(qint64 SfuTraceCounters::*counter);

    // "发布 1 · 订阅 2 · 重协商 2 · 关闭 0 · 重建 0 · 失败 1 · 心跳 3（失败 0）"
    [[nodiscard]] QString counters() const;

signals:
    // An entry was added or a counter moved.
    void changed();

private:
    const Clock& clock_;
    qint64 startMs_;
    QList<SfuTraceEntry> entries_;
    SfuTraceCounters counters_;
};

} // namespace tessaro
