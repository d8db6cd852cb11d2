/*
 * Filters a view's member rows and derives the room id from a conversation id.
 */
#include "domain/group_call/group_call_view.h"

namespace tessaro {

QList<GroupCallMember> GroupCallView::inCallMembers() const
{
    QList<GroupCallMember> inCall;
    for (const GroupCallMember& member : members) {
        if (member.inCall)
            inCall.append(member);
    }
    return inCall;
}

QString groupCallRoomId(const QString& conversationId)
{
    // The match is case-sensitive: "group-42" gives "42", "Group-42" stays whole, and "group-"
    // alone gives an empty id.
    constexpr QStringView prefix = u"group-";
    return conversationId.startsWith(prefix) ? conversationId.sliced(prefix.size())
                                             : conversationId;
}

} // namespace tessaro
