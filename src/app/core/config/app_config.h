#pragma once

#include <QByteArray>
#include <QString>

#include "core/platform/provider.h"

namespace tessaro {

enum class AppEnv { prod };

// "AppEnv." followed by the value's name.
[[nodiscard]] QString appEnvText(AppEnv env);
[[nodiscard]] QString appEnvName(AppEnv env);

// Where the messaging server lives: fixed by the build, or pointed at a
// loopback server for local runs and tests through TESSARO_SERVER.
struct AppConfig {
    AppEnv env = AppEnv::prod;
    QString scheme = QStringLiteral("https");
    // Host name, with ":port" when the server is not on the scheme's default port.
    QString host;
    // Only a loopback server reached over plain http speaks plain ws.
    QString wsScheme = QStringLiteral("wss");

    // The compiled-in configuration.
    [[nodiscard]] static AppConfig build();
    // The compiled-in configuration, unless serverOverride (the value of
    // TESSARO_SERVER) names a loopback http(s) origin; any other value is
    // ignored with one log line.
    [[nodiscard]] static AppConfig resolve(const QByteArray& serverOverride);
    [[nodiscard]] static AppConfig fromEnvironment();

    [[nodiscard]] QString apiBase() const;
    [[nodiscard]] QString wssUrl() const;
    [[nodiscard]] QString newMessageSoundUrl() const;
    [[nodiscard]] QString hangUpToneUrl() const;
    [[nodiscard]] QString toString() const;

    bool operator==(const AppConfig&) const = default;
};

// The window's configuration: the build's, or the loopback server of TESSARO_SERVER.
extern const Provider<AppConfig> appConfigProvider;

} // namespace tessaro
