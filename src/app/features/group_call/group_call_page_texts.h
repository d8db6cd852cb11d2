#pragma once

#include "core/i18n/translate.h"
#include "domain/group_call/sfu_room_view.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace tessaro {

// "group.callPeople" with the count, and once a whole second has passed,
// " · " and the running time ("00:01:05"), as the page's header says it.
// The mini bar shows the same, the time in a text of its own.
[[nodiscard]] QString groupCallPeopleLine(int people, qint64 elapsedSeconds, const Translate& t);

// The members sheet's title with the number of members in the call.
[[nodiscard]] QString groupCallMembersTitle(int inCallCount, const Translate& t);

// The header's second line: the people line while joined, the reconnecting
// text while the room rebuilds, else the joining text.
[[nodiscard]] QString groupCallSubtitle(SfuRoomPhase phase, int inCallCount,
                                        qint64 elapsedSeconds, const Translate& t);

// The red warning under the header: joined, but the microphone is neither
// published nor on its way, so nobody hears the user.
[[nodiscard]] bool groupCallMicWarning(SfuRoomPhase phase, bool micPublished,
                                       bool micPublishPending);

// A member as the sheet and the stage name them: their name, else "me" for
// the user's own row and the generic member text for anybody else.
[[nodiscard]] QString groupCallMemberName(const QString& name, bool isMe, const Translate& t);

// The members sheet's status of a row, and whether it is the paler one of
// somebody who is not in the call.
struct GroupCallMemberStatus {
    QString text;
    bool notJoined = false;
    bool operator==(const GroupCallMemberStatus&) const = default;
};
[[nodiscard]] GroupCallMemberStatus groupCallMemberStatus(bool inCall, bool speaking, bool micOn,
                                                          const Translate& t);

// What the controls depend on.
struct GroupCallControlFacts {
    SfuRoomPhase phase = SfuRoomPhase::idle;
    bool micOn = true;
    bool screenSharing = false;
    // Another member shares a screen.
    bool otherSharing = false;
    bool canShareScreen = false;
};

// One control of the row, keyed as the tests and the QML find it.
struct GroupCallControl {
    QString key;
    // A call icon's name (CallIcon).
    QString icon;
    QString label;
    // Drawn white with a dark icon.
    bool active = false;
    // Takes taps.
    bool enabled = true;
    // Drawn at 35 % opacity.
    bool dimmed = false;
    // The red hang-up button rather than a round toggle.
    bool hangup = false;

    bool operator==(const GroupCallControl&) const = default;
    [[nodiscard]] QVariantMap toMap() const;
};

// Members, microphone, screen (only while it is offered) and hang-up, in
// that order. Only the hang-up works while the call is not joined. While
// another member shares, the narrow screen toggle stays tappable (the
// controller answers that the screen is taken) but looks disabled; the wide
// one is disabled.
[[nodiscard]] QList<GroupCallControl> groupCallControls(const GroupCallControlFacts& facts,
                                                       bool wide, const Translate& t);

} // namespace tessaro
