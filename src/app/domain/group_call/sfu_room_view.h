#pragma once

#include "core/webrtc/call_media_stream.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

namespace tessaro {

enum class SfuRoomPhase { idle, joining, joined, rebuilding, leaving, failed };

// "joined" and so on.
[[nodiscard]] QString sfuRoomPhaseName(SfuRoomPhase phase);
// "SfuRoomPhase.joined" and so on.
[[nodiscard]] QString sfuRoomPhaseText(SfuRoomPhase phase);

// One member of the room's last snapshot.
struct SfuParticipant {
    QString userId;
    // Publishes "mic" and is not muted.
    bool micOn = false;
    // Publishes "screen".
    bool sharing = false;
    bool isMe = false;

    bool operator==(const SfuParticipant&) const = default;
};

// Remote media the room hands to the screens: the publisher's track and the
// stream that plays or renders it. The stream belongs to the receive
// connection and goes with it.
struct SfuIncomingMedia {
    QString userId;
    QString trackName;
    QPointer<CallMediaStream> stream;
};

// How copyWith treats the active speaker: left out keeps it, a user id sets
// it, and an explicit none (std::nullopt) clears it. Every other field of
// copyWith keeps its value when given none.
struct SfuSpeakerChange {
    bool given = false;
    std::optional<QString> value;

    SfuSpeakerChange() = default;
    SfuSpeakerChange(std::nullopt_t) : given(true) {}
    SfuSpeakerChange(QString userId) : given(true), value(std::move(userId)) {}
    SfuSpeakerChange(std::optional<QString> userId) : given(true), value(std::move(userId)) {}
};

// The observable state of a room. No value equality on purpose: every view
// the room publishes reaches its listeners, even an unchanged one.
struct SfuRoomView {
    SfuRoomPhase phase = SfuRoomPhase::idle;
    QString roomId;
    // In the order of the last snapshot's members, the signed-in one included.
    QList<SfuParticipant> participants;
    qint64 epoch = 0;
    bool screenSharing = false;
    bool micPublished = false;
    bool micPublishPending = false;
    std::optional<QString> activeSpeaker;
    // The reason of the last failure; empty otherwise.
    QString error;
    // The SFU let this member go and the call ended without him meanwhile:
    // the call is over for him as for the others.
    bool ended = false;
    // Another client of the same account took this member's place in the
    // room: the call goes on there, and this client left it (phase failed,
    // no error). Joining again moves the call back here.
    bool movedAway = false;

    struct Changes {
        std::optional<SfuRoomPhase> phase;
        std::optional<QString> roomId;
        std::optional<QList<SfuParticipant>> participants;
        std::optional<qint64> epoch;
        std::optional<bool> screenSharing;
        std::optional<bool> micPublished;
        std::optional<bool> micPublishPending;
        SfuSpeakerChange activeSpeaker;
        std::optional<QString> error;
        std::optional<bool> ended;
        std::optional<bool> movedAway;
    };

    // view.copyWith({.phase = SfuRoomPhase::joined, .activeSpeaker = std::nullopt})
    [[nodiscard]] SfuRoomView copyWith(const Changes& changes) const;
};

} // namespace tessaro

Q_DECLARE_METATYPE(tessaro::SfuRoomView)
Q_DECLARE_METATYPE(tessaro::SfuIncomingMedia)
