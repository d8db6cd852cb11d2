#pragma once

#include "core/util/frame_ticks.h"

#include <QList>
#include <QPointer>
#include <functional>

namespace tessaro::test {

// Frames that come only when the test says so: tick() runs what waits for
// the next one.
class ManualFrameTicks final : public FrameTicks {
public:
    void atNextTick(QObject* context, std::function<void()> fn) override
    {
        waiting_.append({context, std::move(fn)});
    }

    [[nodiscard]] qsizetype pending() const { return waiting_.size(); }

    void tick()
    {
        const auto now = std::exchange(waiting_, {});
        for (const auto& [context, fn] : now)
            if (context)
                fn();
    }

private:
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiting_;
};

} // namespace tessaro::test
