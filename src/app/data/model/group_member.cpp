/*
 * Builds the member list from server rows and answers two questions about it: which members match
 * a keyword, and which a text mentions. parseGroupMembers lets no member without an id through.
 * searchMembers and resolveAt work on the finished list and keep its order.
 */
#include "data/model/group_member.h"

#include "core/util/json_value.h"

namespace tessaro {

namespace {

// The whole number a value is written as: "2" and 2 are, "2.0" and 2.5 are
// not.
qint64 writtenInteger(const QJsonValue& value)
{
    // Text that does not parse, or does not fit 64 bits, gives 0, the value the fields hold for no
    // role and no mute.
    bool ok = false;
    const qint64 number = asText(value).toLongLong(&ok);
    return ok ? number : 0;
}

} // namespace

QString GroupMember::toString() const
{
    return QStringLiteral("GroupMember(") + id + QStringLiteral(", ") + displayName +
           QStringLiteral(", role=") + QString::number(role) + u')';
}

QList<GroupMember> parseGroupMembers(const QList<QJsonObject>& rows, const QString& excludeUserId)
{
    QList<GroupMember> members;
    for (const QJsonObject& row : rows) {
        const QJsonValue info = row.value(QStringLiteral("userInfo"));
        if (!info.isObject())
            continue;
        const QJsonObject user = info.toObject();
        GroupMember member;
        member.id = asText(user.value(QStringLiteral("id")));
        if (member.id.isEmpty() || (!excludeUserId.isEmpty() && member.id == excludeUserId))
            continue;
        member.displayName = asText(user.value(QStringLiteral("displayName")));
        member.avatar = asText(user.value(QStringLiteral("avatar")));
        member.namePy = asText(user.value(QStringLiteral("name_py")));
        // The role and the mute belong to the membership, so they are read from the row itself,
        // not from its userInfo block.
        member.role = writtenInteger(row.value(QStringLiteral("role")));
        member.noSpeakTime = writtenInteger(row.value(QStringLiteral("no_speak_time")));
        member.noSpeakDay = writtenInteger(row.value(QStringLiteral("no_speak_day")));
        members.append(member);
    }
    return members;
}

QList<GroupMember> searchMembers(const QList<GroupMember>& members, const QString& keyword)
{
    const QString key = keyword.trimmed().toLower();
    if (key.isEmpty())
        return members;
    QList<GroupMember> found;
    for (const GroupMember& member : members) {
        // One test over both fields, so a member matching by name and by pinyin is still added
        // once.
        if (member.displayName.toLower().contains(key) || member.namePy.toLower().contains(key))
            found.append(member);
    }
    return found;
}

QStringList resolveAt(const QString& text, const QList<GroupMember>& members)
{
    QStringList ids;
    for (const GroupMember& member : members) {
        // The match is case sensitive, unlike searchMembers. The order is that of the members, not
        // of the text: "@Bo @Al" with the members Al, Bo gives Al's id first.
        if (text.contains(u'@' + member.displayName) && !ids.contains(member.id))
            ids.append(member.id);
    }
    return ids;
}

} // namespace tessaro
