#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

// The device's vibration motor, on platforms that have one.
class HapticFeedback {
public:
    virtual ~HapticFeedback() = default;
    // A medium impact; nothing where the device cannot vibrate.
    virtual QCoro::Task<> mediumImpact() = 0;
};

// A desktop computer does not vibrate.
class NoopHapticFeedback final : public HapticFeedback {
public:
    QCoro::Task<> mediumImpact() override;
};

extern const Provider<HapticFeedback> hapticFeedbackProvider;

} // namespace tessaro
