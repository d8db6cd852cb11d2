/*
 * Reads a user from server JSON, writes it back and picks the name to show. fromJson keeps the
 * received object beside the parsed fields, and toJson prefers that object to the fields.
 */
#include "core/model/user_info.h"

#include "core/util/json_value.h"

namespace tessaro {

UserInfo UserInfo::fromJson(const QJsonObject& json)
{
    UserInfo u;
    // A null "user_id" counts as absent, as a missing one does.
    const QJsonValue userId = json.value(u"user_id");
    // An empty "user_id" text is neither null nor missing, so it gives an empty id and "id" is not
    // read.
    u.id = asText(userId.isNull() || userId.isUndefined() ? json.value(u"id") : userId);
    u.account = asText(json.value(u"account"));
    u.displayName = asText(json.value(u"displayName"));
    u.realName = asText(json.value(u"realname"));
    u.avatar = asText(json.value(u"avatar"));
    u.mobile = asText(json.value(u"mobile"));
    u.email = asText(json.value(u"email"));
    u.sex = asInt(json.value(u"sex"), 0);
    u.motto = asText(json.value(u"motto"));
    u.role = asInt(json.value(u"role"), 0);
    u.isAuth = asInt(json.value(u"is_auth"), 0);
    u.namePy = asText(json.value(u"name_py"));
    u.qrUrl = asText(json.value(u"qrUrl"));
    u.raw = json;
    return u;
}

QJsonObject UserInfo::toJson() const
{
    // Raw is empty for a user built field by field or read from an empty object; then the fields
    // are written.
    if (!raw.isEmpty())
        return raw;
    return QJsonObject{
        {QStringLiteral("user_id"), id},
        {QStringLiteral("account"), account},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("realname"), realName},
        {QStringLiteral("avatar"), avatar},
        {QStringLiteral("mobile"), mobile},
        {QStringLiteral("email"), email},
        {QStringLiteral("sex"), sex},
        {QStringLiteral("motto"), motto},
        {QStringLiteral("role"), role},
        {QStringLiteral("is_auth"), isAuth},
        {QStringLiteral("name_py"), namePy},
        {QStringLiteral("qrUrl"), qrUrl},
    };
}

QString UserInfo::name() const
{
    // A displayName of blanks and a realName of " Ann " give "Ann". Equality and hash use this
    // result, so changing the order also changes which users count as the same.
    for (const QString* candidate : {&displayName, &realName, &account}) {
        const QString trimmed = candidate->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return unnamed;
}

} // namespace tessaro
