#pragma once

#include "data/model/group_member.h"

#include <QList>
#include <QVariantList>
#include <QVariantMap>

namespace tessaro {

// A member as QML and the sheets pass it: {id, name, avatar, role}.
[[nodiscard]] QVariantMap memberToMap(const GroupMember& member);
// The member of such a map; an empty id when the map has none.
[[nodiscard]] GroupMember memberFromMap(const QVariantMap& map);
[[nodiscard]] QVariantList membersToList(const QList<GroupMember>& members);
// The members of such a list that carry an id.
[[nodiscard]] QList<GroupMember> membersFromList(const QVariantList& list);

} // namespace tessaro
