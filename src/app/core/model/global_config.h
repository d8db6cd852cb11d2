#pragma once

#include "core/model/chat_info.h"
#include "core/model/compass_config.h"
#include "core/model/sys_info.h"

#include <QJsonObject>

namespace tessaro {

// The server's configuration for this client. A default-constructed value is
// the built-in configuration an empty session starts with.
struct GlobalConfig {
    // Upload limit used when the server names no usable one.
    static constexpr qint64 defaultMaxUploadMb = 10;

    SysInfo sysInfo;
    ChatInfo chatInfo;
    CompassConfig compass;
    // Server key "demon_mode".
    bool demoMode = false;
    // The whole object as received. Not stored by toJson, so keys read only
    // from here ("fileUpload") are lost when the configuration is restored
    // from the preferences, until the server sends it again.
    QJsonObject raw;

    // An empty object gives the built-in configuration; a block that is
    // missing or not an object gets all its defaults.
    [[nodiscard]] static GlobalConfig fromJson(const QJsonObject& json);
    // {"sysInfo", "chatInfo", "compass", "demon_mode"}.
    [[nodiscard]] QJsonObject toJson() const;
    // "fileUpload"."size" of the raw object as a whole positive number of
    // megabytes, else defaultMaxUploadMb.
    [[nodiscard]] qint64 maxUploadMb() const;

    // The raw object does not take part: a restored configuration equals the
    // one it was stored from.
    [[nodiscard]] bool operator==(const GlobalConfig& other) const
    {
        return sysInfo == other.sysInfo && chatInfo == other.chatInfo && compass == other.compass &&
               demoMode == other.demoMode;
    }
};

} // namespace tessaro
