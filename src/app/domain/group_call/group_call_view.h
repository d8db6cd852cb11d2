#pragma once

#include "domain/group_call/sfu_room_view.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessaro {

// One row of a group call's member list: a member in the call, or one of the
// group's members who is not.
struct GroupCallMember {
    // The user id.
    QString id;
    // From the group's member list; empty when the user is not in it.
    QString name;
    QString avatar;
    bool isMe = false;
    bool inCall = false;
    bool micOn = false;
    bool sharing = false;
    bool speaking = false;

    bool operator==(const GroupCallMember&) const = default;
};

// What the call's screens show of a running group call: the controller
// publishes a new one after every change of the room or of its own state.
struct GroupCallView {
    SfuRoomPhase phase = SfuRoomPhase::idle;
    // The user's own row first, then the members in the call, then the rest
    // of the group.
    QList<GroupCallMember> members;
    std::optional<QString> activeSpeaker;
    // The remote screen share being shown.
    std::optional<SfuIncomingMedia> screenMedia;
    // The user's own microphone switch.
    bool micOn = true;
    bool micPublished = false;
    bool micPublishPending = false;
    // The first member in the call who shares a screen and is not the user.
    std::optional<GroupCallMember> sharer;
    // The user's own screen is being shared.
    bool screenSharing = false;
    bool canShareScreen = false;
    // Picture-in-picture; the desktop has none.
    bool inPip = false;
    QString error;
    // The call ended without the user while the SFU had let him go.
    bool ended = false;
    // The call went on to another client of the account (phase failed).
    bool movedAway = false;

    // The members whose inCall is set, in row order.
    [[nodiscard]] QList<GroupCallMember> inCallMembers() const;
};

// The SFU room of a group conversation: the id without a leading "group-"
// (not trimmed); any other id as it is.
[[nodiscard]] QString groupCallRoomId(const QString& conversationId);

} // namespace tessaro
