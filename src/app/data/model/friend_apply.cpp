/*
 * Turns the server's application rows into FriendApply values and counts those still pending.
 * parseApplyRows drops a row in which applyIdOf finds no id before fromServerJson reads it, so a
 * parsed list holds no entry with an empty id.
 */
#include "data/model/friend_apply.h"

#include "core/util/json_value.h"
#include "data/model/model_json.h"

#include <algorithm>

namespace tessaro {

namespace {

QString applyIdOf(const QJsonObject& row)
{
    // An empty friend_id counts as missing: a row with friend_id "" and id "7" gets the id "7".
    const QString friendId = asText(row.value(u"friend_id"));
    return friendId.isEmpty() ? asText(row.value(u"id")) : friendId;
}

} // namespace

FriendApply FriendApply::fromServerJson(const QJsonObject& row)
{
    FriendApply apply;
    apply.id = applyIdOf(row);
    apply.friendId = apply.id;
    apply.status = asInt(row.value(u"status"), -1);
    apply.remark = asText(row.value(u"remark"));
    // A block of another kind (a text, a list) names nobody; it does not
    // send the reader on to the other block.
    const QJsonObject user = asMap(firstNonNull(row, {u"create_user_info", u"user_id_info"}));
    apply.userId = asText(user.value(u"user_id"));
    // The choice goes by null, not by emptiness: a realname of "" still wins over a filled
    // displayName, and title() then falls back to the user id.
    apply.name = asText(firstNonNull(user, {u"realname", u"displayName", u"name"}));
    apply.avatar = asText(user.value(u"avatar"));
    return apply;
}

QString FriendApply::title() const
{
    return name.isEmpty() ? userId : name;
}

QList<FriendApply> parseApplyRows(const QList<QJsonObject>& rows)
{
    QList<FriendApply> applies;
    applies.reserve(rows.size());
    for (const QJsonObject& row : rows) {
        if (!applyIdOf(row).isEmpty())
            applies.append(FriendApply::fromServerJson(row));
    }
    return applies;
}

int countPendingApplies(const QList<FriendApply>& applies)
{
    return int(std::count_if(applies.cbegin(), applies.cend(), [](const FriendApply& apply) {
        return apply.status == FriendApply::pendingStatus;
    }));
}

} // namespace tessaro
