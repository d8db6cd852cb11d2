#pragma once

#include "domain/notify/system_health_hint.h"

namespace tessaro {

// Whether notifications and background work get through, and what to fix
// when they do not.
struct SystemHealth {
    bool ok = true;
    SystemHealthHint hint = SystemHealthHint::none;

    [[nodiscard]] static SystemHealth healthy() { return {}; }

    friend bool operator==(const SystemHealth&, const SystemHealth&) = default;
};

} // namespace tessaro
