#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace tessaro {

// Work that may be asked for many times within a frame but is worth doing
// once a frame: a list that follows a watch re-sorts and moves its rows on
// each apply, and a burst of messages brings several of its results between
// two frames, of which only the newest is ever seen.
class FrameTicks {
public:
    virtual ~FrameTicks() = default;
    // fn runs once at the next tick, never inline; not at all when context
    // is gone by then.
    virtual void atNextTick(QObject* context, std::function<void()> fn) = 0;
};

// Ticks at most once a frame interval: the first ask after a quiet interval
// runs on the next turn of the event loop (nothing waits a frame for a lone
// change), the asks that come within an interval of the last tick wait for
// its end, and everything waiting runs then, in the order asked.
class TimedFrameTicks final : public FrameTicks {
public:
    static constexpr int kIntervalMs = 16;

    TimedFrameTicks();

    void atNextTick(QObject* context, std::function<void()> fn) override;

private:
    struct Waiting {
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    void tick();

    QElapsedTimer clock_;
    qint64 lastTickMs_ = -kIntervalMs;
    QTimer timer_;
    QList<Waiting> waiting_;
};

} // namespace tessaro
