#pragma once

#include "core/model/app_setting.h"
#include "core/model/global_config.h"
#include "core/model/user_info.h"

#include <optional>

namespace tessaro {

// The session as the screens see it: who is signed in, the server's
// configuration, the user's settings and whether start-up is complete.
struct SessionState {
    std::optional<UserInfo> user;
    GlobalConfig config;
    AppSetting setting;
    // Start-up of the session is complete.
    bool ready = false;
    // A session token is stored.
    bool hasToken = false;

    // The fields copyWith replaces; an unset one is kept. clearUser drops the
    // user and wins over user.
    struct Changes {
        std::optional<UserInfo> user;
        std::optional<GlobalConfig> config;
        std::optional<AppSetting> setting;
        std::optional<bool> ready;
        std::optional<bool> hasToken;
        bool clearUser = false;
    };

    [[nodiscard]] SessionState copyWith(const Changes& changes) const;
    // A token is stored and a user is present.
    [[nodiscard]] bool signedIn() const { return hasToken && user.has_value(); }

    bool operator==(const SessionState&) const = default;
};

} // namespace tessaro
