#pragma once

#include "core/platform/haptic_feedback.h"

#include <stdexcept>

namespace tessaro::test {

// Counts impacts; can be made to fail.
class FakeHapticFeedback final : public HapticFeedback {
public:
    QCoro::Task<> mediumImpact() override
    {
        ++impacts_;
        if (failing_)
            throw std::runtime_error("no vibration motor");
        co_return;
    }

    [[nodiscard]] int impacts() const { return impacts_; }
    void setFailing(bool failing) { failing_ = failing; }

private:
    int impacts_ = 0;
    bool failing_ = false;
};

} // namespace tessaro::test
