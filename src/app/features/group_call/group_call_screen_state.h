#pragma once

#include "core/webrtc/call_media_stream.h"
#include "domain/group_call/group_call_view.h"
#include "domain/group_call/sfu_room_view.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

namespace tessaro {

class GroupCallSession;

// The screens draw the controller's member rows as they are.
using GroupCallScreenMember = GroupCallMember;

// What the group-call screens read of the running call at one moment: the
// controller's view with the session's running time. The screens hold no
// call state of their own; they redraw from a new one on every change.
struct GroupCallScreenState {
    SfuRoomPhase phase = SfuRoomPhase::idle;
    QList<GroupCallScreenMember> members;
    std::optional<QString> activeSpeaker;
    // The remote screen being shown: its sharer and stream (none without one).
    QString screenUserId;
    QPointer<CallMediaStream> screenStream;
    bool micOn = true;
    bool micPublished = false;
    bool micPublishPending = false;
    // A member other than the user shares a screen.
    bool otherSharing = false;
    bool screenSharing = false;
    bool canShareScreen = false;
    bool inPip = false;
    QString error;
    // The call went on to the user's other device (a failed phase).
    bool movedAway = false;
    // Whole seconds since the call was first joined.
    qint64 elapsedSeconds = 0;

    [[nodiscard]] QList<GroupCallScreenMember> inCallMembers() const;
    [[nodiscard]] const GroupCallScreenMember* member(const QString& id) const;
};

// The session's call as the screens read it now.
[[nodiscard]] GroupCallScreenState groupCallScreenStateOf(const GroupCallSession& session);

} // namespace tessaro
