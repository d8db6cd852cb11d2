/*
 * Answers questions about the members in a call's snapshot by walking the list in its order.
 */
#include "features/group_call/group_call_screen_state.h"

namespace tessaro {

QList<GroupCallScreenMember> GroupCallScreenState::inCallMembers() const
{
    QList<GroupCallScreenMember> rows;
    for (const GroupCallScreenMember& m : members) {
        if (m.inCall)
            rows << m;
    }
    return rows;
}

// The pointer refers into members, so it is valid only until that list changes or goes.
const GroupCallScreenMember* GroupCallScreenState::member(const QString& id) const
{
    for (const GroupCallScreenMember& m : members) {
        if (m.id == id)
            return &m;
    }
    return nullptr;
}

} // namespace tessaro
