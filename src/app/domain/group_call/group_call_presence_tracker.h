#pragma once

#include "core/platform/provider.h"
#include "domain/group_call/group_call_live.h"
#include "domain/group_call/sfu_periodic_timer.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tessaro {

class Scheduler;
class SfuApi;

// The live group calls of the user's groups, as the "sfuRoom" frames
// announce them, and the invitations the user dismissed. While it holds a
// live call it asks the SFU every 45 s whether each room still has members,
// so a call whose end frame was missed does not stay live for ever.
// Everything runs on the window's event loop; changed() follows every change.
class GroupCallPresenceTracker : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 verifyIntervalMs = 45'000;

    // Whether the room has members besides those holding the given
    // sessions: true, false, or none when nobody could tell (the check
    // failed).
    using RoomCheck =
        std::function<QCoro::Task<std::optional<bool>>(QString roomId, QStringList leftOut)>;

    GroupCallPresenceTracker(RoomCheck roomCheck, Scheduler& scheduler, QObject* parent = nullptr);
    ~GroupCallPresenceTracker() override;

    // One "sfuRoom" frame's data. currentRoomId is the room of the call the
    // user is in (empty when none): its frames are the room's own business.
    void onRoomEvent(const QJsonObject& data, const QString& currentRoomId);
    // The live call of exactly that conversation id, if one is known.
    [[nodiscard]] virtual std::optional<GroupCallLive> liveIn(const QString& conversationId) const;
    // The newest started call whose invitation was not dismissed.
    [[nodiscard]] std::optional<GroupCallLive> pendingInvite() const;
    // The invitation goes; the call stays live.
    void dismiss(const GroupCallLive& live);
    // The user runs the call now: its record and its invitation go.
    void onJoinedRoom(const QString& conversationId);
    // The user's call in the room ended (hung up, failed, let go by the
    // SFU). No frame of the room counted while he was in it, so the SFU is
    // asked whether the others talk on; if so the call is live again, as a
    // call already running (no invitation). A frame of the room, a join or
    // a reset while the answer is on its way wins over it. generation: the
    // tracker's when the call's end began; a reset since then (the session
    // ended) means nothing is asked under the next one. ownSessions: every
    // session this client held in the room; a leave the SFU refused leaves
    // them listed, and they make no running call of their own.
    QCoro::Task<> onLeftRoom(QString conversationId, quint64 generation,
                             QStringList ownSessions = {});
    // Rises with every reset.
    [[nodiscard]] quint64 generation() const { return resets_; }
    // Asks about every room held when it starts, one after another, and
    // drops a call only when its room is empty and no newer call of that
    // conversation came meanwhile.
    QCoro::Task<> verify();
    // Forgets every live call and dismissed invitation (sign-out, another user).
    virtual void reset();

    // In the order they became live; a replaced call keeps its place.
    [[nodiscard]] const QList<GroupCallLive>& liveCalls() const { return live_; }
    [[nodiscard]] bool verifying() const { return timer_.running(); }

signals:
    void changed();

private:
    [[nodiscard]] int indexOf(const QString& conversationId) const;
    void rearm();

    // Bumped for a conversation by its frames and joins, and for all by a
    // reset: an answer to onLeftRoom's question counts only if nothing came
    // meanwhile.
    [[nodiscard]] quint64 newsOf(const QString& conversationId) const;
    void noteNews(const QString& conversationId);

    RoomCheck roomCheck_;
    QHash<QString, quint64> news_;
    quint64 resets_ = 0;
    QList<GroupCallLive> live_;
    QSet<QString> dismissed_;
    SfuPeriodicTimer timer_;
};

// The SFU's "room" answer: whether it lists a member whose publish session
// is not one of those left out (a member without one counts).
[[nodiscard]] GroupCallPresenceTracker::RoomCheck groupCallRoomCheck(SfuApi& api);

// One per window, over the window's SfuApi.
extern const Provider<GroupCallPresenceTracker> groupCallPresenceProvider;

} // namespace tessaro
