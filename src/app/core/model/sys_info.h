#pragma once

#include <QJsonObject>
#include <QString>

namespace tessaro {

// The server's system block: product name and which sign-up and profile
// features this deployment allows. Every member starts at the value used when
// the server leaves the key out.
struct SysInfo {
    QString logo;
    // Never empty: an empty or missing name reads as "Im".
    QString name = QStringLiteral("Im");
    // With runMode 1, the user may edit the name only when this is 1.
    qint64 diyName = 0;
    qint64 regAuth = 0;
    // 1 shows the registration entry on the phone login page.
    qint64 regType = 2;
    // 2 allows adding friends; also switches the profile, contacts and user pages.
    qint64 runMode = 2;
    qint64 ipRegion = 1;
    // 1: another device signing in does not force this one offline.
    qint64 multipleLogin = 0;

    [[nodiscard]] static SysInfo fromJson(const QJsonObject& json);
    // The eight server keys.
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const SysInfo&) const = default;
};

} // namespace tessaro
