/*
 * Turns group members into the plain maps and lists that QML and the sheets pass, and back, with
 * the list functions running the single-member ones over each element.
 */
#include "features/chat_input/member_values.h"

namespace tessaro {

QVariantMap memberToMap(const GroupMember& member)
{
    return {{QStringLiteral("id"), member.id},
            {QStringLiteral("name"), member.displayName},
            {QStringLiteral("avatar"), member.avatar},
            {QStringLiteral("role"), member.role}};
}

GroupMember memberFromMap(const QVariantMap& map)
{
    GroupMember m;
    // A missing key is no error: the text fields come out empty and the role 0.
    m.id = map.value(QStringLiteral("id")).toString();
    m.displayName = map.value(QStringLiteral("name")).toString();
    m.avatar = map.value(QStringLiteral("avatar")).toString();
    m.role = map.value(QStringLiteral("role")).toLongLong();
    return m;
}

QVariantList membersToList(const QList<GroupMember>& members)
{
    QVariantList list;
    for (const GroupMember& m : members)
        list.append(memberToMap(m));
    return list;
}

QList<GroupMember> membersFromList(const QVariantList& list)
{
    QList<GroupMember> members;
    for (const QVariant& value : list) {
        // An element that is no map converts to an empty one, gets no id and is dropped, so the
        // result can be shorter than the input.
        GroupMember m = memberFromMap(value.toMap());
        if (!m.id.isEmpty())
            members.append(std::move(m));
    }
    return members;
}

} // namespace tessaro
