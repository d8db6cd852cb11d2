#pragma once

#include <QString>

namespace tessaro {

// The product title shown on the sign-in and account screens.
struct AppInfo {
    static inline const QString productTitle = QStringLiteral("Tessaro");
    static inline const QString footerVersion = QStringLiteral("1.0.0");
    // The system this build is made for, as the footer names it.
    static const QString platformName;

    // The product title for the server's generic site names, else the name as given.
    [[nodiscard]] static QString siteName(const QString& name);
    // "<name> for <platform> <version>".
    [[nodiscard]] static QString footer(const QString& name);
};

} // namespace tessaro
