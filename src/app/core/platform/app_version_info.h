#pragma once

#include <QString>
#include <QtGlobal>

namespace tessaro {

// The installed version: its name ("1.0.0") and build number.
struct AppVersionInfo {
    QString name;
    qint64 code = 0;

    // What is shown when the installed version cannot be read.
    [[nodiscard]] static AppVersionInfo fallback() { return {QStringLiteral("1.0.0"), 0}; }
    // "AppVersionInfo(2.3.1+45)".
    [[nodiscard]] QString toString() const;

    friend bool operator==(const AppVersionInfo&, const AppVersionInfo&) = default;
};

} // namespace tessaro
