#pragma once

#include <QObject>

#include <functional>
#include <unordered_map>

class QTimer;

namespace tessaro {

// Every wait and time-out of the product goes through a Scheduler, so tests
// drive time by hand (FakeScheduler) and never sleep.
class Scheduler {
public:
    using TimerId = quint64;

    virtual ~Scheduler() = default;

    // Runs fn once, delayMs from now, on the scheduler's thread. A delay of 0
    // or less runs it on the next turn of the event loop, never inline.
    virtual TimerId schedule(qint64 delayMs, std::function<void()> fn) = 0;
    // Cancelling a timer that already ran or was cancelled does nothing.
    virtual void cancel(TimerId id) = 0;
};

// The production scheduler: single-shot QTimers on the calling thread.
class TimerScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit TimerScheduler(QObject* parent = nullptr);
    ~TimerScheduler() override;

    TimerId schedule(qint64 delayMs, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    TimerId nextId_ = 1;
    std::unordered_map<TimerId, QTimer*> timers_;
};

} // namespace tessaro
