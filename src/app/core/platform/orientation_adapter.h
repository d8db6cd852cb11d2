#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

// Locks the screen to portrait where a device can turn.
class OrientationAdapter {
public:
    virtual ~OrientationAdapter() = default;
    virtual QCoro::Task<> lockPortrait() = 0;
};

// A desktop window has nothing to lock: done at once.
class DesktopOrientationAdapter final : public OrientationAdapter {
public:
    QCoro::Task<> lockPortrait() override;
};

extern const Provider<OrientationAdapter> orientationAdapterProvider;

} // namespace tessaro
