/*
 * Turns one saved account into stored JSON and back, and makes changed copies of it. Reading
 * checks the shape of the nested values first, so one mistyped field does not cost the whole
 * entry.
 */
#include "core/store/saved_account.h"

#include "core/util/json_value.h"

#include <QJsonArray>

namespace tessaro {

SavedAccount SavedAccount::copyWith(const Changes& changes) const
{
    SavedAccount next = *this;
    // Only an unset field is kept: a set but empty token replaces the old one, which is how a copy
    // can lose its token.
    if (changes.authToken)
        next.authToken = *changes.authToken;
    if (changes.clientIds)
        next.clientIds = *changes.clientIds;
    if (changes.usedAt)
        next.usedAt = *changes.usedAt;
    return next;
}

QString SavedAccount::tessaroId() const
{
    // An account of blanks alone counts as empty and falls back to the id, which is returned
    // untrimmed.
    const QString account = user.account.trimmed();
    return account.isEmpty() ? user.id : account;
}

SavedAccount SavedAccount::fromJson(const QJsonObject& json)
{
    SavedAccount account;
    const QJsonValue user = json.value(u"user");
    account.user = UserInfo::fromJson(user.isObject() ? user.toObject() : QJsonObject{});
    account.authToken = asText(json.value(u"authToken"));
    const QJsonValue ids = json.value(u"clientIds");
    if (ids.isArray()) {
        for (const QJsonValue& id : ids.toArray()) {
            const QString text = asText(id);
            // Skips empty ids but keeps the order, since the oldest id is later dropped from the
            // front. Neither repeats nor the length are limited here.
            if (!text.isEmpty())
                account.clientIds.append(text);
        }
    }
    // Parsed from the text form, so "123" counts and 1.5 (text "1.5") does not.
    account.usedAt = asInt(QJsonValue(asText(json.value(u"usedAt"))), 0);
    return account;
}

QJsonObject SavedAccount::toJson() const
{
    return QJsonObject{
        {QStringLiteral("user"), user.toJson()},
        {QStringLiteral("authToken"), authToken},
        {QStringLiteral("clientIds"), QJsonArray::fromStringList(clientIds)},
        {QStringLiteral("usedAt"), usedAt},
    };
}

} // namespace tessaro
