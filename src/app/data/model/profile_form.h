#pragma once

#include "core/model/user_info.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace tessaro {

// x@y.z without blanks (the text is not trimmed here).
[[nodiscard]] bool isEmailAddress(const QString& text);

// The fields of the profile page, as the user edits them.
struct ProfileForm {
    QString realName;
    QString email;
    qint64 sex = 0;
    QString motto;

    // The changes copyWith makes; an absent field keeps its value.
    struct Changes {
        std::optional<QString> realName;
        std::optional<QString> email;
        std::optional<qint64> sex;
        std::optional<QString> motto;
    };

    // The empty form without a user; else the user's full name (its display
    // name when the full name is empty), e-mail, sex and motto.
    [[nodiscard]] static ProfileForm fromUser(const std::optional<UserInfo>& user);
    [[nodiscard]] ProfileForm copyWith(const Changes& changes) const;
    // {"realname", "email", "sex", "motto"}
    [[nodiscard]] QJsonObject payload() const;
    // The translation key of the first rule the form breaks: a blank name
    // ("user.inputNickname"), then an e-mail that is given but not of the form
    // x@y.z without blanks ("common.correctEmail"). None when it may be sent.
    [[nodiscard]] std::optional<QString> validationErrorKey() const;
    // "ProfileForm(name, e-mail, sex=1)"
    [[nodiscard]] QString toString() const;

    bool operator==(const ProfileForm&) const = default;
};

// The account page: the new account and the codes sent to the old and the
// new one.
struct AccountForm {
    QString account;
    QString code;
    QString newCode;

    struct Changes {
        std::optional<QString> account;
        std::optional<QString> code;
        std::optional<QString> newCode;
    };

    [[nodiscard]] AccountForm copyWith(const Changes& changes) const;
    // {"account", "code", "newCode"}
    [[nodiscard]] QJsonObject payload() const;

    bool operator==(const AccountForm&) const = default;
};

// The password page. The repetition is checked on the page and never sent.
struct PasswordForm {
    QString code;
    QString password;
    QString repass;
    QString originalPassword;

    struct Changes {
        std::optional<QString> code;
        std::optional<QString> password;
        std::optional<QString> repass;
        std::optional<QString> originalPassword;
    };

    [[nodiscard]] PasswordForm copyWith(const Changes& changes) const;
    // {"password", "code", "originalPassword"}
    [[nodiscard]] QJsonObject payload() const;

    bool operator==(const PasswordForm&) const = default;
};

// The user after the server accepted the form: the four fields replaced in
// the user and in its raw map, every other key of the map kept, so the stored
// user carries the new values.
[[nodiscard]] UserInfo mergeProfile(const UserInfo& user, const ProfileForm& form);
// The same for a new avatar address.
[[nodiscard]] UserInfo mergeAvatar(const UserInfo& user, const QString& avatar);

// The address in an avatar upload's data: the text itself, or the first of
// "url", "avatar" and "path" of a map that is present and not null; "" when
// there is none.
[[nodiscard]] QString avatarUrlOf(const QJsonValue& data);

} // namespace tessaro
