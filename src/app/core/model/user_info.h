#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

namespace tessaro {

// A user as the server sends it, in particular the signed-in user.
struct UserInfo {
    static inline const QString unnamed = QStringLiteral("未命名");

    // Server key "user_id", else "id".
    QString id;
    QString account;
    QString displayName;
    // Server key "realname".
    QString realName;
    // Avatar address; may be empty.
    QString avatar;
    QString mobile;
    QString email;
    // 1 man, 0 woman.
    qint64 sex = 0;
    QString motto;
    qint64 role = 0;
    // Server key "is_auth": the account is verified when not 0.
    qint64 isAuth = 0;
    // Server key "name_py": the pinyin of the name.
    QString namePy;
    // Address behind the user's QR code.
    QString qrUrl;
    // The whole object as received, unknown keys included. Whoever changes a
    // field of a user read from the server changes it here too: toJson writes
    // this object when it is not empty.
    QJsonObject raw;

    [[nodiscard]] static UserInfo fromJson(const QJsonObject& json);
    // The raw object when there is one, so that keys this model does not name
    // are stored back; else the thirteen keys with the current values.
    [[nodiscard]] QJsonObject toJson() const;
    // The name shown everywhere: the first of display name, full name and
    // account that is not blank, trimmed; unnamed when all three are blank.
    [[nodiscard]] QString name() const;

    // Users are the same when id, shown name and avatar are: other fields
    // (mobile, motto, ...) do not make a new user for the screens.
    [[nodiscard]] bool operator==(const UserInfo& other) const
    {
        return id == other.id && avatar == other.avatar && name() == other.name();
    }
};

[[nodiscard]] inline size_t qHash(const UserInfo& user, size_t seed = 0) noexcept
{
    return qHashMulti(seed, user.id, user.name(), user.avatar);
}

} // namespace tessaro
