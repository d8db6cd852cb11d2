#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tessaro {

// One live group call as the "sfuRoom" frames announce it. A value: equal
// when all seven fields are.
struct GroupCallLive {
    // The group conversation the call runs in ("group-" and the room id).
    QString conversationId;
    // As the frame gave it, trimmed.
    QString roomId;
    // A new one for every call in the room; may be empty.
    QString callId;
    // The group's name and the member who started the call; may be empty.
    QString name;
    QString starter;
    // Announced as just started: it may be offered as an invitation.
    bool started = false;
    // The members in the call, when known.
    std::optional<qint64> members;

    // What a dismissed invitation is remembered by: the call id, so that a
    // new call in the same group is offered again; the conversation id for a
    // call without one.
    [[nodiscard]] QString inviteKey() const;
    // "GroupCallLive(group-5, call=c1, live=5, 刚开 Team)".
    [[nodiscard]] QString toString() const;

    bool operator==(const GroupCallLive&) const = default;
};

[[nodiscard]] inline size_t qHash(const GroupCallLive& live, size_t seed = 0) noexcept
{
    return qHashMulti(seed, live.conversationId, live.roomId, live.callId, live.name, live.starter,
                      live.started, live.members.has_value(), live.members.value_or(0));
}

// The conversation of a room: an empty id stays empty, an id that already
// starts with "group-" stays as it is, any other gets "group-" in front.
// The input is trimmed first.
[[nodiscard]] QString groupConversationIdOfRoom(const QString& roomId);
// The room of a conversation: the id without its leading "group-", any
// other id unchanged. The input is trimmed first.
[[nodiscard]] QString groupRoomIdOfConversation(const QString& conversationId);

} // namespace tessaro
