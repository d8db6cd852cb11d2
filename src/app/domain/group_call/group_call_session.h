#pragma once

#include "domain/group_call/group_call_view.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tessaro {

class GroupCallController;
class GroupCallHub;

// The running group call of a window: its controller, the conversation it
// belongs to and when it was first joined. changed() follows every change of
// the call's view, so screens that watch the session follow the call.
class GroupCallSession final : public QObject {
    Q_OBJECT
public:
    GroupCallSession(std::unique_ptr<GroupCallController> controller, QString conversationId,
                     QString name, GroupCallHub* hub, QObject* parent = nullptr);
    ~GroupCallSession() override;

    [[nodiscard]] GroupCallController& controller() const { return *controller_; }
    // With its "group-" prefix.
    [[nodiscard]] const QString& conversationId() const { return conversationId_; }
    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const GroupCallView& view() const;
    [[nodiscard]] bool failed() const { return view().phase == SfuRoomPhase::failed; }
    // When the call's phase first became joined (a rebuild does not move it).
    [[nodiscard]] std::optional<qint64> startedAtMs() const;
    // Zero before the first joined phase, then the time since; never
    // negative. The call's record counts at least this much.
    [[nodiscard]] qint64 elapsedMs() const;
    // The members in the call.
    [[nodiscard]] int memberCount() const { return int(view().inCallMembers().size()); }
    [[nodiscard]] bool ended() const { return ended_; }

    // Hangs up (leave, call record) and disposes the controller; once. The
    // host calls it and then lets the session go.
    QCoro::Task<> end();

signals:
    void changed();

private:
    void onView();

    std::unique_ptr<GroupCallController> controller_;
    QString conversationId_;
    QString name_;
    GroupCallHub* hub_;
    bool ended_ = false;
    QMetaObject::Connection viewConnection_;
};

} // namespace tessaro
