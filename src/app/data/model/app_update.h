#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaro {

// One platform's entry of the update manifest.
struct AppUpdateInfo {
    QString version;
    // The build number; 0 or less means unknown.
    qint64 code = 0;
    QString url;
    QString note;
    bool force = false;

    // Whether this entry is newer than the installed build: by build number
    // when both are known (1 or more), else by version name.
    [[nodiscard]] bool isNewerThan(qint64 installedCode, const QString& installedName) const;

    // "AppUpdateInfo(1.2.0+12 force=false https://… note=3字 )"
    [[nodiscard]] QString toString() const;

    bool operator==(const AppUpdateInfo&) const = default;
};

// The manifest's key for the running platform, or "" where the manifest has
// none (Linux): such a build never finds an update.
[[nodiscard]] QString appUpdatePlatformKey();

// The entry under key, or none when the key is empty, the entry is missing or
// not an object, or it has no non-blank url.
[[nodiscard]] std::optional<AppUpdateInfo> appUpdateEntryOf(const QJsonObject& manifest,
                                                            const QString& key);

// The note's lines (LF or CRLF), trimmed, without the empty ones.
[[nodiscard]] QStringList appUpdateLines(const QString& note);

} // namespace tessaro
