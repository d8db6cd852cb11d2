#include "fake_group_call_frames.h"

#include "fake_chat_state.h"
#include "fake_session_state.h"

namespace tessaro::test {

FakeGroupCallFrames::FakeGroupCallFrames(FakeSfuState& sfu, FakeSessionState& sessions,
                                         FakeChatState& chat, QObject* parent)
    : QObject(parent), sessions_(sessions), chat_(chat)
{
    connect(&sfu, &FakeSfuState::roomChanged, this,
            [this](const FakeSfuState::RoomEvent& event) { onRoomChanged(event); });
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

void FakeGroupCallFrames::onRoomChanged(const FakeSfuState::RoomEvent& event)
{
    const QString prefix = FakeChatState::groupPrefix.toString();
    const QString groupId =
        event.roomId.startsWith(prefix) ? event.roomId : prefix + event.roomId;
    const std::optional<FakeChatState::Group> group = chat_.group(groupId);
    if (!group)
        return;
    Sent sent;
    sent.data = frameData(event, group->name);
    for (const QString& member : group->members)
        sent.connections += sessions_.pushToUser(member, QStringLiteral("sfuRoom"), sent.data);
    sent_.append(sent);
}

} // namespace tessaro::test
