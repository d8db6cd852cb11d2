/*
 * Turns the facts of a group call into the texts and control descriptions that its page and
 * members sheet draw. The functions keep no state: each result follows from the arguments and from
 * the translator passed in. The subtitle builds on the people line, so both write the count and
 * the running time alike. The controls come out as plain structs, which toMap turns into the maps
 * QML reads.
 */
#include "features/group_call/group_call_page_texts.h"

#include "core/util/call_format.h"

namespace tessaro {

QString groupCallPeopleLine(int people, qint64 elapsedSeconds, const Translate& t)
{
    QString line = t(QStringLiteral("group.callPeople"),
                     {{QStringLiteral("n"), QString::number(people)}});
    // At 0 seconds the line is the count alone; from 1 second on the separator and the duration
    // follow.
    if (elapsedSeconds >= 1)
        line += QStringLiteral(" · ") + formatCallDuration(elapsedSeconds);
    return line;
}

QString groupCallMembersTitle(int inCallCount, const Translate& t)
{
    return t(QStringLiteral("group.callMembersTitle"),
             {{QStringLiteral("n"), QString::number(inCallCount)}});
}

QString groupCallSubtitle(SfuRoomPhase phase, int inCallCount, qint64 elapsedSeconds,
                          const Translate& t)
{
    switch (phase) {
    case SfuRoomPhase::joined:
        return groupCallPeopleLine(inCallCount, elapsedSeconds, t);
    case SfuRoomPhase::rebuilding:
        return t(QStringLiteral("group.callReconnecting"), {});
    // Each phase other than joined and rebuilding reads as joining, including idle and one added
    // later.
    default:
        return t(QStringLiteral("group.callJoining"), {});
    }
}

bool groupCallMicWarning(SfuRoomPhase phase, bool micPublished, bool micPublishPending)
{
    // A pending publish counts as no problem yet; without that term the warning would show during
    // each normal start of the microphone.
    return phase == SfuRoomPhase::joined && !micPublished && !micPublishPending;
}

QString groupCallMemberName(const QString& name, bool isMe, const Translate& t)
{
    if (!name.isEmpty())
        return name;
    return t(isMe ? QStringLiteral("group.callMe") : QStringLiteral("group.user"), {});
}

GroupCallMemberStatus groupCallMemberStatus(bool inCall, bool speaking, bool micOn,
                                            const Translate& t)
{
    // The order of the checks decides when several flags are set: somebody outside the call is
    // shown as not joined whatever the other flags say, and speaking hides the plain microphone
    // state.
    if (!inCall)
        return {t(QStringLiteral("group.callNotJoined"), {}), true};
    if (speaking)
        return {t(QStringLiteral("group.callSpeaking"), {}), false};
    if (micOn)
        return {t(QStringLiteral("call.micOnState"), {}), false};
    return {t(QStringLiteral("group.callMuted"), {}), false};
}

QVariantMap GroupCallControl::toMap() const
{
    return {{QStringLiteral("key"), key},         {QStringLiteral("icon"), icon},
            {QStringLiteral("label"), label},     {QStringLiteral("active"), active},
            {QStringLiteral("enabled"), enabled}, {QStringLiteral("dimmed"), dimmed},
            {QStringLiteral("hangup"), hangup}};
}

QList<GroupCallControl> groupCallControls(const GroupCallControlFacts& f, bool wide,
                                          const Translate& t)
{
    const bool joined = f.phase == SfuRoomPhase::joined;
    QList<GroupCallControl> controls;

    // Members and microphone follow the phase alone, with enabled and dimmed as exact opposites.
    // Only the screen control lets the two differ.
    GroupCallControl members;
    members.key = QStringLiteral("group-call-members");
    members.icon = QStringLiteral("people");
    members.label = t(QStringLiteral("group.callMembers"), {});
    members.enabled = joined;
    members.dimmed = !joined;
    controls << members;

    GroupCallControl mic;
    mic.key = QStringLiteral("group-call-mic");
    mic.icon = f.micOn ? QStringLiteral("mic") : QStringLiteral("mic-off");
    mic.label = t(f.micOn ? QStringLiteral("call.micOnState") : QStringLiteral("call.micOffState"),
                  {});
    mic.active = f.micOn;
    mic.enabled = joined;
    mic.dimmed = !joined;
    controls << mic;

    if (f.canShareScreen) {
        GroupCallControl screen;
        screen.key = QStringLiteral("group-call-screen");
        screen.icon =
            f.screenSharing ? QStringLiteral("screen-stop") : QStringLiteral("screen-share");
        screen.label = t(f.screenSharing ? QStringLiteral("call.stopShare")
                                         : QStringLiteral("call.screenShare"),
                         {});
        screen.active = f.screenSharing;
        // The user's own share wins over another's, so the control that stops it is not blocked.
        const bool taken = f.otherSharing && !f.screenSharing;
        // Example while joined with another member sharing: the wide layout gives enabled false
        // and dimmed true, the narrow one enabled true and dimmed true. Before joining, both
        // layouts give enabled false and dimmed true.
        screen.enabled = joined && !(wide && taken);
        screen.dimmed = !joined || taken;
        controls << screen;
    }

    // Enabled and dimmed keep their defaults of true and false, which is what lets the user hang
    // up in any phase.
    GroupCallControl hangup;
    hangup.key = QStringLiteral("group-call-hangup");
    hangup.icon = QStringLiteral("hangup");
    hangup.label = t(QStringLiteral("call.hangup"), {});
    hangup.hangup = true;
    controls << hangup;
    return controls;
}

} // namespace tessaro
