#pragma once

#include <QString>

namespace tessaro {

// What the health banner asks the user to fix. Platforms with background
// restrictions add their own hints; the desktop has nothing to fix.
enum class SystemHealthHint {
    none,
};

// "none" ...: the name the background-health service and QML know a hint by.
[[nodiscard]] inline QString systemHealthHintName(SystemHealthHint hint)
{
    switch (hint) {
    case SystemHealthHint::none:
        break;
    }
    return QStringLiteral("none");
}

} // namespace tessaro
