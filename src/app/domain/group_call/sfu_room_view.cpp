/*
 * Names the room's phases as text and derives a new view from an old one plus a set of changes.
 * Absent changes keep the old values.
 */
#include "domain/group_call/sfu_room_view.h"

namespace tessaro {

QString sfuRoomPhaseName(SfuRoomPhase phase)
{
    switch (phase) {
    case SfuRoomPhase::idle:
        return QStringLiteral("idle");
    case SfuRoomPhase::joining:
        return QStringLiteral("joining");
    case SfuRoomPhase::joined:
        return QStringLiteral("joined");
    case SfuRoomPhase::rebuilding:
        return QStringLiteral("rebuilding");
    case SfuRoomPhase::leaving:
        return QStringLiteral("leaving");
    case SfuRoomPhase::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators; sfuRoomPhaseText then returns the bare
    // prefix.
    return {};
}

QString sfuRoomPhaseText(SfuRoomPhase phase)
{
    return QStringLiteral("SfuRoomPhase.") + sfuRoomPhaseName(phase);
}

SfuRoomView SfuRoomView::copyWith(const Changes& changes) const
{
    SfuRoomView next = *this;
    if (changes.phase)
        next.phase = *changes.phase;
    if (changes.roomId)
        next.roomId = *changes.roomId;
    if (changes.participants)
        next.participants = *changes.participants;
    if (changes.epoch)
        next.epoch = *changes.epoch;
    if (changes.screenSharing)
        next.screenSharing = *changes.screenSharing;
    if (changes.micPublished)
        next.micPublished = *changes.micPublished;
    if (changes.micPublishPending)
        next.micPublishPending = *changes.micPublishPending;
    // The flag decides, not the value: std::nullopt arrives with given true and clears the
    // speaker, while a field left out has given false and keeps it.
    if (changes.activeSpeaker.given)
        next.activeSpeaker = changes.activeSpeaker.value;
    // Changing the phase alone keeps the old error; an empty QString counts as given and clears
    // it.
    if (changes.error)
        next.error = *changes.error;
    if (changes.ended)
        next.ended = *changes.ended;
    if (changes.movedAway)
        next.movedAway = *changes.movedAway;
    return next;
}

} // namespace tessaro
