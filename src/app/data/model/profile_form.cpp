/*
 * Carries profile, account and password edits from input to request body, and folds accepted
 * profile values back into a user. A profile form starts from a user, is changed through copies,
 * is checked for the first error and gives its payload. The merge functions then build a new user
 * whose named fields and raw map agree; the user passed in is left untouched.
 */
#include "data/model/profile_form.h"

#include "core/util/json_value.h"

#include <QRegularExpression>

namespace tessaro {

namespace {

// Shared by the request body and the merged raw map, so both name a field alike.
const QString kRealName = QStringLiteral("realname");
const QString kEmail = QStringLiteral("email");
const QString kSex = QStringLiteral("sex");
const QString kMotto = QStringLiteral("motto");
const QString kAvatar = QStringLiteral("avatar");

// The map the merged values are written into. A user made here rather than
// read from the server has no raw map; its named fields stand in, so the
// merged map still holds the id and the rest.
QJsonObject baseMapOf(const UserInfo& user)
{
    // The raw map is preferred because it can hold keys that have no named field, and a merge then
    // carries them along.
    return user.raw.isEmpty() ? user.toJson() : user.raw;
}

} // namespace

ProfileForm ProfileForm::fromUser(const std::optional<UserInfo>& user)
{
    if (!user)
        return {};
    ProfileForm form;
    // The display name stands in only when the real name is empty; one made of blanks is taken as
    // it is and then fails validation.
    form.realName = user->realName.isEmpty() ? user->displayName : user->realName;
    form.email = user->email;
    form.sex = user->sex;
    form.motto = user->motto;
    return form;
}

// An unset change keeps the present value, while a change set to an empty text counts as a change
// and clears the field. The other forms' copies follow the same rule.
ProfileForm ProfileForm::copyWith(const Changes& changes) const
{
    ProfileForm form = *this;
    form.realName = changes.realName.value_or(realName);
    form.email = changes.email.value_or(email);
    form.sex = changes.sex.value_or(sex);
    form.motto = changes.motto.value_or(motto);
    return form;
}

QJsonObject ProfileForm::payload() const
{
    return QJsonObject{{kRealName, realName}, {kEmail, email}, {kSex, sex}, {kMotto, motto}};
}

bool isEmailAddress(const QString& text)
{
    // Unicode blanks (a full-width space) count as blanks, as they do for
    // trimming.
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

std::optional<QString> ProfileForm::validationErrorKey() const
{
    // The name is checked before the email, so a form with both wrong reports the name. An email
    // of blanks alone passes as not given. Trimming serves the check only and leaves the fields
    // unchanged.
    if (realName.trimmed().isEmpty())
        return QStringLiteral("user.inputNickname");
    const QString trimmedEmail = email.trimmed();
    if (!trimmedEmail.isEmpty() && !isEmailAddress(trimmedEmail))
        return QStringLiteral("common.correctEmail");
    return std::nullopt;
}

QString ProfileForm::toString() const
{
    return QStringLiteral("ProfileForm(") + realName + QStringLiteral(", ") + email +
           QStringLiteral(", sex=") + QString::number(sex) + u')';
}

AccountForm AccountForm::copyWith(const Changes& changes) const
{
    return AccountForm{changes.account.value_or(account), changes.code.value_or(code),
                       changes.newCode.value_or(newCode)};
}

QJsonObject AccountForm::payload() const
{
    return QJsonObject{{QStringLiteral("account"), account},
                       {QStringLiteral("code"), code},
                       {QStringLiteral("newCode"), newCode}};
}

PasswordForm PasswordForm::copyWith(const Changes& changes) const
{
    return PasswordForm{changes.code.value_or(code), changes.password.value_or(password),
                        changes.repass.value_or(repass),
                        changes.originalPassword.value_or(originalPassword)};
}

// The repeated password stays in the form and is not part of the body.
QJsonObject PasswordForm::payload() const
{
    return QJsonObject{{QStringLiteral("password"), password},
                       {QStringLiteral("code"), code},
                       {QStringLiteral("originalPassword"), originalPassword}};
}

UserInfo mergeProfile(const UserInfo& user, const ProfileForm& form)
{
    // The new values go into the map as well as the named fields: a later merge starts from raw,
    // and would otherwise bring back old values.
    QJsonObject map = baseMapOf(user);
    map.insert(kRealName, form.realName);
    map.insert(kEmail, form.email);
    map.insert(kSex, form.sex);
    map.insert(kMotto, form.motto);
    UserInfo merged = user;
    merged.realName = form.realName;
    merged.email = form.email;
    merged.sex = form.sex;
    merged.motto = form.motto;
    merged.raw = map;
    return merged;
}

UserInfo mergeAvatar(const UserInfo& user, const QString& avatar)
{
    QJsonObject map = baseMapOf(user);
    map.insert(kAvatar, avatar);
    UserInfo merged = user;
    merged.avatar = avatar;
    merged.raw = map;
    return merged;
}

QString avatarUrlOf(const QJsonValue& data)
{
    if (data.isString())
        return data.toString();
    if (!data.isObject())
        return {};
    const QJsonObject map = data.toObject();
    // The order of the keys decides: a null "url" with "avatar" a.png and "path" b.png gives
    // a.png.
    for (const QString& key : {QStringLiteral("url"), kAvatar, QStringLiteral("path")}) {
        const QJsonValue value = map.value(key);
        if (!value.isUndefined() && !value.isNull())
            return asText(value);
    }
    return {};
}

} // namespace tessaro
