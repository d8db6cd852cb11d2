#pragma once

#include <QJsonObject>
#include <optional>

namespace tessaro {

// The user's own switches. A default-constructed value is what a user who
// never changed them has.
struct AppSetting {
    // Play the new-message sound.
    bool voiceStatus = true;
    // Vibrate on a new message.
    bool vibrateStatus = true;
    // Round avatars in the chat.
    bool circleAvatar = false;

    // The fields copyWith replaces; an unset one is kept.
    struct Changes {
        std::optional<bool> voiceStatus;
        std::optional<bool> vibrateStatus;
        std::optional<bool> circleAvatar;
    };

    [[nodiscard]] static AppSetting fromJson(const QJsonObject& json);
    // The three keys.
    [[nodiscard]] QJsonObject toJson() const;
    // setting.copyWith({.vibrateStatus = false})
    [[nodiscard]] AppSetting copyWith(const Changes& changes) const;

    bool operator==(const AppSetting&) const = default;
};

} // namespace tessaro
