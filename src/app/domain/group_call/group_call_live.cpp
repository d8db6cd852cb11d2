/*
 * Converts between room ids and conversation ids by adding or removing a leading "group-", and
 * gives a live call its invitation key and its log text.
 */
#include "domain/group_call/group_call_live.h"

namespace tessaro {

namespace {
constexpr QStringView kGroupPrefix = u"group-";
}

QString GroupCallLive::inviteKey() const
{
    return callId.isEmpty() ? conversationId : callId;
}

QString GroupCallLive::toString() const
{
    QString text = QStringLiteral("GroupCallLive(") + conversationId + QStringLiteral(", call=") +
                   callId + QStringLiteral(", live=") + roomId;
    if (started)
        text += QStringLiteral(", 刚开");
    if (!name.isEmpty())
        text += u' ' + name;
    return text + u')';
}

QString groupConversationIdOfRoom(const QString& roomId)
{
    const QString id = roomId.trimmed();
    if (id.isEmpty() || id.startsWith(kGroupPrefix))
        return id;
    return kGroupPrefix.toString() + id;
}

QString groupRoomIdOfConversation(const QString& conversationId)
{
    const QString id = conversationId.trimmed();
    // Only one prefix goes: "group-group-5" gives "group-5", and "group-" alone gives an empty id.
    return id.startsWith(kGroupPrefix) ? id.sliced(kGroupPrefix.size()) : id;
}

} // namespace tessaro
