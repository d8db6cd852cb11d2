#pragma once

#include "fake_chat_state.h"
#include "fake_sfu_state.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace tessaro::test {

class FakeSessionState;

// The server's "sfuRoom" frames: every change of a group call's room (it
// starts, a member comes, goes, publishes or mutes, it ends) goes to each
// member of the group on all of the member's bound connections, so that the
// clients' conversation lists, banners and call bars follow the call. A room
// that is no group's sends nothing. A connection that binds is told of every
// call running in the user's groups, with "started" false: a client that
// starts or signs in during a call sees it, but is not invited as if it had
// just begun.
//
// The frame's data: "room_id" (the group id without "group-"), "live",
// "call_id", "started" (only for the change that started the call), "name"
// (the group's name), "starter" (the starter's name), "members" (how many
// are in the call) and "epoch".
class FakeGroupCallFrames final : public QObject {
    Q_OBJECT

public:
    FakeGroupCallFrames(FakeSfuState& sfu, FakeSessionState& sessions, FakeChatState& chat,
                        QObject* parent = nullptr);

    // The data of the frame announcing that change of a group's room.
    [[nodiscard]] static QJsonObject frameData(const FakeSfuState::RoomEvent& event,
                                               const QString& groupName);

    // Every frame data sent, in order, with how many connections got it.
    struct Sent {
        QJsonObject data;
        int connections = 0;
    };
    [[nodiscard]] const QList<Sent>& sent() const { return sent_; }

private:
    void onRoomChanged(const FakeSfuState::RoomEvent& event);
    void onBound(int connection, const QString& userId);
    [[nodiscard]] std::optional<FakeChatState::Group>
    groupOf(const FakeSfuState::RoomEvent& event) const;

    FakeSfuState& sfu_;

    FakeSessionState& sessions_;
    FakeChatState& chat_;
    QList<Sent> sent_;
};

} // namespace tessaro::test
