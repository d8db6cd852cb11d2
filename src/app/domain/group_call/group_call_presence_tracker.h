#pragma once

#include "core/platform/provider.h"
#include "domain/group_call/group_call_live.h"
#include "domain/group_call/sfu_periodic_timer.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tessaro {

class Scheduler;

// The live group calls of the user's groups, as the "sfuRoom" frames
// announce them, and the invitations the user dismissed. While it holds a
// live call it asks the SFU every 45 s whether each room still has members,
// so a call whose end frame was missed does not stay live for ever.
// Everything runs on the window's event loop; changed() follows every change.
class GroupCallPresenceTracker : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 verifyIntervalMs = 45'000;

    // Whether the room has members: true, false, or none when nobody could
    // tell (the check failed).
    using RoomCheck = std::function<QCoro::Task<std::optional<bool>>(QString roomId)>;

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

    RoomCheck roomCheck_;
    QList<GroupCallLive> live_;
    QSet<QString> dismissed_;
    SfuPeriodicTimer timer_;
};

// One per window, over the window's SfuApi.
extern const Provider<GroupCallPresenceTracker> groupCallPresenceProvider;

} // namespace tessaro
