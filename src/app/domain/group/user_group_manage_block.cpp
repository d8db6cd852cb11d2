/*
 * Builds the group section of a user-detail page from the group's JSON, or none where it isn't to
 * be shown. Three checks come first, on the data being there, the signed-in user's role and the
 * group's owner; only then are the fields filled in. roleLabelKeyOrEmpty later turns the stored
 * role into a text key.
 */
#include "domain/group/user_group_manage_block.h"

#include "core/util/json_value.h"
#include "data/model/no_speak.h"

#include <cmath>

namespace tessaro {

namespace {

// A number truncated, a text trimmed and parsed; anything else is absent.
std::optional<qint64> manageRoleOf(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt;
        return asInt(value);
    }
    if (value.isString()) {
        bool ok = false;
        // The whole trimmed text must be a number: " 2 " gives 2, "2a" gives none.
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

} // namespace

QString UserGroupManageBlock::roleLabelKeyOrEmpty() const
{
    switch (role) {
    case 1:
        return QStringLiteral("group.owner");
    case 2:
        return QStringLiteral("group.manage");
    case 3:
        return QStringLiteral("group.user");
    default:
        return {};
    }
}

std::optional<UserGroupManageBlock> userGroupManageBlockOf(const QJsonObject& groupInfo,
                                                           const QString& myUserId,
                                                           const QString& viewedUserId,
                                                           const Clock& clock)
{
    if (groupInfo.isEmpty())
        return std::nullopt;
    const std::optional<qint64> manageRole = manageRoleOf(groupInfo.value(u"manageRole"));
    if (!manageRole || *manageRole >= 3)
        return std::nullopt;
    const QString ownerId = asText(groupInfo.value(u"owner_id"));
    // Without the empty check, a missing owner id would match an empty viewed id and hide the
    // block.
    if (!ownerId.isEmpty() && ownerId == viewedUserId)
        return std::nullopt;
    const QJsonObject user = asMap(groupInfo.value(u"userInfo"));
    UserGroupManageBlock block;
    block.name = asText(groupInfo.value(u"name"));
    // This role is the viewed user's, from userInfo; manageRole above only decides whether the
    // block is shown.
    block.role = asInt(user.value(u"role"));
    block.muted = noSpeakExpiryLabel(asInt(user.value(u"no_speak_time")), clock);
    block.manager = block.role == 2;
    block.owner = !ownerId.isEmpty() && ownerId == myUserId;
    return block;
}

} // namespace tessaro
