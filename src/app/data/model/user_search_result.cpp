/*
 * Converts the rows of a user search and drops those without a user id beforehand, so every result
 * of parseUserSearch can be told by its userId.
 */
#include "data/model/user_search_result.h"

#include "core/util/json_value.h"

namespace tessaro {

UserSearchResult UserSearchResult::fromServerJson(const QJsonObject& row)
{
    UserSearchResult r;
    r.userId = asText(row.value(u"user_id"));
    r.realname = asText(row.value(u"realname"));
    r.account = asText(row.value(u"account"));
    r.avatar = asText(row.value(u"avatar"));
    r.isFriend = asBool(row.value(u"friend"), false);
    return r;
}

QString UserSearchResult::toString() const
{
    return QStringLiteral("UserSearchResult(") + userId + QStringLiteral(", ") + realname +
           QStringLiteral(", friend=") +
           (isFriend ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
}

QList<UserSearchResult> parseUserSearch(const QList<QJsonObject>& rows)
{
    QList<UserSearchResult> results;
    for (const QJsonObject& row : rows) {
        // Read the same way as in fromServerJson, so this test and the stored userId cannot
        // disagree. Rows repeating an id are kept.
        if (asText(row.value(u"user_id")).isEmpty())
            continue;
        results.append(UserSearchResult::fromServerJson(row));
    }
    return results;
}

} // namespace tessaro
