/*
 * Sends "sfuRoom" frames from two triggers: a room change in the SFU state goes to the whole
 * group, and a newly bound connection gets the rooms already live. Both paths look the group up
 * with groupOf, build the data with frameData, push it through the session state and append a
 * record to sent_.
 */
#include "fake_group_call_frames.h"

#include "fake_chat_state.h"
#include "fake_session_state.h"

namespace tessaro::test {

FakeGroupCallFrames::FakeGroupCallFrames(FakeSfuState& sfu, FakeSessionState& sessions,
                                         FakeChatState& chat, QObject* parent)
    : QObject(parent), sfu_(sfu), sessions_(sessions), chat_(chat)
{
    // Passing this as the context object makes Qt drop both connections when this object is
    // destroyed, so neither lambda can run on a dead one.
    connect(&sfu, &FakeSfuState::roomChanged, this,
            [this](const FakeSfuState::RoomEvent& event) { onRoomChanged(event); });
    connect(&sessions, &FakeSessionState::wsBound, this,
            [this](int connection, const QString& userId) { onBound(connection, userId); });
}

QJsonObject FakeGroupCallFrames::frameData(const FakeSfuState::RoomEvent& event,
                                           const QString& groupName)
{
    return QJsonObject{{QStringLiteral("room_id"), event.roomId},
                       {QStringLiteral("live"), event.live},
                       {QStringLiteral("call_id"), event.callId},
                       {QStringLiteral("started"), event.started},
                       {QStringLiteral("name"), groupName},
                       {QStringLiteral("starter"), event.starter},
                       {QStringLiteral("members"), qint64(event.members.size())},
                       {QStringLiteral("epoch"), event.epoch}};
}

// Accepts a room id with or without the prefix: with the prefix "group-", both "42" and "group-42"
// look up "group-42". An empty result means the room belongs to no group.
std::optional<FakeChatState::Group>
FakeGroupCallFrames::groupOf(const FakeSfuState::RoomEvent& event) const
{
    const QString prefix = FakeChatState::groupPrefix.toString();
    return chat_.group(event.roomId.startsWith(prefix) ? event.roomId : prefix + event.roomId);
}

void FakeGroupCallFrames::onRoomChanged(const FakeSfuState::RoomEvent& event)
{
    const std::optional<FakeChatState::Group> group = groupOf(event);
    if (!group)
        return;
    Sent sent;
    sent.data = frameData(event, group->name);
    // One record covers the whole group, so two connections of one member and none of another add
    // up to 2.
    for (const QString& member : group->members)
        sent.connections += sessions_.pushToUser(member, QStringLiteral("sfuRoom"), sent.data);
    // The frame is recorded even if it reached no connection, with a count of 0.
    sent_.append(sent);
}

void FakeGroupCallFrames::onBound(int connection, const QString& userId)
{
    for (const FakeSfuState::RoomEvent& event : sfu_.liveRooms()) {
        const std::optional<FakeChatState::Group> group = groupOf(event);
        // A live room is skipped if it has no group or the user is no member. Each remaining one
        // gets a record of its own, counting 1 or 0.
        if (!group || !group->members.contains(userId))
            continue;
        Sent sent;
        sent.data = frameData(event, group->name);
        sent.connections =
            sessions_.pushToConnection(connection, QStringLiteral("sfuRoom"), sent.data) ? 1 : 0;
        sent_.append(sent);
    }
}

} // namespace tessaro::test
