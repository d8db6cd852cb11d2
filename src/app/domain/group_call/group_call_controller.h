#pragma once

#include "core/platform/provider.h"
#include "data/api/sfu_replies.h"
#include "data/model/group_member.h"
#include "domain/group_call/group_call_rows.h"
#include "domain/group_call/group_call_view.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class CallKeepAlive;
class CallPip;
class Clock;
class GroupCallHub;
class SfuRoom;

// What a controller needs besides its room; the factory fills it from the
// window, tests with fakes.
struct GroupCallControllerParts {
    // The window's hub: room events reach the running room through it.
    GroupCallHub* hub = nullptr;
    // The group's members (names and avatars of the rows); a failure passes
    // to the caller.
    std::function<QCoro::Task<QList<GroupMember>>()> loadMembers;
    // A toast of the key's text.
    std::function<void(const QString& key)> notice;
    // A toast of the key's text with the member's name as "{name}"; the
    // name is empty for a member the group's list does not know.
    std::function<void(const QString& key, const QString& name)> namedNotice;
    // Sends the call record message into the group; a failure passes to
    // the caller.
    std::function<QCoro::Task<>(qint64 participants, qint64 seconds)> writeRecord;
    // The platform's keep-alive and picture-in-picture (nothing on the
    // desktop); either may be missing.
    CallKeepAlive* keepAlive = nullptr;
    CallPip* pip = nullptr;
    // The window's clock: the user's own time in the call. Without one the
    // record takes the SFU's length alone.
    const Clock* clock = nullptr;
};

// Drives one group call for the screens: it owns the call's SfuRoom, joins
// it, turns the room's state and the group's member list into one
// GroupCallView, switches the microphone and the shared screen, announces
// members who leave, a remote screen that is lost and, once, sound that
// plays nowhere on this device, and, once the member
// hangs up, writes the call record when the SFU names this member as the
// one to write it (once per call, not once per member). Every failure is
// logged, and shown as a toast where the user acted; none reaches the
// screens as an exception. After dispose nothing reacts any more.
class GroupCallController final : public QObject {
    Q_OBJECT
public:
    GroupCallController(std::unique_ptr<SfuRoom> room, QString name, GroupCallControllerParts parts,
                        QObject* parent = nullptr);
    ~GroupCallController() override;

    [[nodiscard]] const GroupCallView& view() const { return view_; }
    // The group's name as the opener gave it.
    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] SfuRoom* room() const { return room_.get(); }
    [[nodiscard]] bool isDisposed() const { return disposed_; }
    [[nodiscard]] bool recordWritten() const { return recordWritten_; }
    // When the call's phase first became joined, by the wall clock (a
    // date); rebuilds and retries of the same call do not move it.
    [[nodiscard]] std::optional<qint64> joinedAtMs() const { return joinedAtMs_; }
    // The user's time in the call: zero before the first joined phase, then
    // the time since, up to the hang-up; never negative. Read from the
    // clock's monotonic reading: setting the wall clock does not change it.
    [[nodiscard]] qint64 elapsedMs() const;

    // Loads the group's members and joins the room; completes when this
    // join attempt ended, however it ended. May run again after a failed
    // join.
    QCoro::Task<> start();
    // Leaves the room and writes the call record; completes after both.
    QCoro::Task<> hangup();
    QCoro::Task<> toggleMicrophone();
    // Stops the user's own share, or starts sharing the source (none: the
    // whole screen) unless another member shares already.
    QCoro::Task<> toggleScreenShare(std::optional<QString> sourceId, bool withAudio);
    // The desktop has no picture-in-picture.
    void minimizeToPip() {}
    // Stops reacting, lets the room go (it leaves first when it has not
    // left) and writes the record when the last leave said to.
    void dispose();

signals:
    void viewChanged(const tessaro::GroupCallView& view);

private:
    void refresh();
    // The room's view as the screens may show it (see refresh).
    [[nodiscard]] SfuRoomView shownRoom();
    void noteLeaving();
    void onIncoming(const SfuIncomingMedia& media);
    void onDropped(const SfuIncomingMedia& media);
    void onSoundOutputFailed();
    QCoro::Task<> stopSharing();
    QCoro::Task<> disposeRoom();
    QCoro::Task<> writeRecord(std::optional<SfuLeaveResult> leave);
    void named(const QString& key, const QString& userId) const;
    void notice(const QString& key) const;

    std::unique_ptr<SfuRoom> room_;
    QString name_;
    GroupCallControllerParts parts_;
    GroupCallView view_;
    GroupCallRoster roster_;
    GroupCallDepartures departures_;
    std::optional<SfuIncomingMedia> shownScreen_;
    // The last joined view of the room that listed the user.
    std::optional<SfuRoomView> lastKnown_;
    std::optional<qint64> joinedAtMs_;
    // The first joined phase and the hang-up on the monotonic reading.
    std::optional<qint64> joinedAtMonotonicMs_;
    std::optional<qint64> leftAtMonotonicMs_;
    bool micOn_ = true;
    bool disposed_ = false;
    bool recordWritten_ = false;
    // The user was told that nobody is heard on this device: every track
    // received, and every side rebuilt, fails the same way, and one notice
    // says it for the whole call.
    bool unheardTold_ = false;
    QList<QMetaObject::Connection> roomConnections_;
};

// Makes the controller of a new call of the group (its SfuRoom over the
// window's SFU client and media).
using GroupCallControllerFactory = std::function<std::unique_ptr<GroupCallController>(
    const QString& conversationId, const QString& name)>;

extern const Provider<GroupCallControllerFactory> groupCallControllerFactoryProvider;

} // namespace tessaro

Q_DECLARE_METATYPE(tessaro::GroupCallView)
