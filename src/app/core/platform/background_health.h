#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QString>

namespace tessaro {

// Whether the platform lets notifications and background work through
// (battery savers, switched-off notifications, full-screen call alerts), and
// the way to the settings that fix it.
class BackgroundHealth {
public:
    virtual ~BackgroundHealth() = default;
    // Yes when nothing on the platform holds notifications or background work back.
    virtual QCoro::Task<bool> isHealthy() = 0;
    // Opens what fixes the problem a hint names ("none": nothing to fix).
    virtual QCoro::Task<> fix(const QString& hint) = 0;
};

// A desktop application is never held back: always healthy, nothing to fix.
class NoopBackgroundHealth final : public BackgroundHealth {
public:
    QCoro::Task<bool> isHealthy() override;
    QCoro::Task<> fix(const QString& hint) override;
};

extern const Provider<BackgroundHealth> backgroundHealthProvider;

} // namespace tessaro
