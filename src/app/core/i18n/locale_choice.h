#pragma once

#include <QString>

namespace tessaro {

// The language in force for a window and whether it follows the system's
// preferred languages or was chosen explicitly.
struct LocaleChoice {
    QString code;
    bool followsSystem = false;

    friend bool operator==(const LocaleChoice&, const LocaleChoice&) = default;

    // "LocaleChoice(<code>, followsSystem: true|false)"
    [[nodiscard]] QString toString() const;
};

} // namespace tessaro
