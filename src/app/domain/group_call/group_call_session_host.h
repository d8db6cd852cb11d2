#pragma once

#include "core/platform/provider.h"
#include "core/util/scheduler.h"
#include "domain/group_call/group_call_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tessaro {

class GroupCallHub;
class GroupCallPresenceTracker;
class GroupCallSession;

// What a host is made of; the provider fills it from the window.
struct GroupCallSessionHostParts {
    GroupCallControllerFactory factory;
    GroupCallHub* hub = nullptr;
    // Held for the screens.
    GroupCallPresenceTracker* presence = nullptr;
    // Calls back with whether the one-to-one call is active on every change
    // of its state, while the given object lives.
    std::function<void(QObject*, std::function<void(bool active)>)> followOneToOne;
    Scheduler* scheduler = nullptr;
};

// A window runs at most one group call: the host owns it, hands it to every
// screen that asks, ends a failed call nobody looks at and a call that ended
// without the user, and ends the group
// call as soon as a one-to-one call becomes active. changed() follows every
// change of the host (a call made or ended, the page opened or closed) and
// every change of the running call's view, at most once per turn of the
// event loop however many changes the turn made: the screens that watch the
// host redraw the call from it alone.
class GroupCallSessionHost : public QObject {
    Q_OBJECT
public:
    explicit GroupCallSessionHost(GroupCallSessionHostParts parts, QObject* parent = nullptr);
    ~GroupCallSessionHost() override;

    // The running call, if any.
    [[nodiscard]] GroupCallSession* current() const { return current_.get(); }
    // The running call when it belongs to that conversation.
    [[nodiscard]] GroupCallSession* sessionFor(const QString& conversationId) const;
    [[nodiscard]] bool pageOpen() const { return pageOpen_; }
    [[nodiscard]] GroupCallPresenceTracker* presence() const { return parts_.presence; }

    // The call of that conversation, made and started when none runs; any
    // other call of the window ends first. Returns once the call exists; its
    // join goes on and shows in its view.
    QCoro::Task<GroupCallSession*> join(QString conversationId, QString name);
    // The call page of that conversation is open, then join. The mark
    // outlives the end of another group's call that the join ends, so the
    // new call's page keeps its failure and retry, and no pill covers it.
    QCoro::Task<GroupCallSession*> openPage(QString conversationId, QString name);
    // The call page of that conversation went: a failed call ends with it.
    // The page of an earlier call, leaving after the next one's page came,
    // does not take the newer page's mark with it.
    void closePage(const QString& conversationId);
    // Ends the running call, if any, and completes when it has ended. The
    // call is forgotten at once, so nothing sees it while it leaves.
    virtual QCoro::Task<> end();
    // How long the window waits for a call's goodbye (its leave and record)
    // when it closes or the application quits.
    static constexpr qint64 farewellBoundMs = 3000;
    // end(), waited for at most ms; true when the call ended in time. The
    // ending goes on after the bound.
    QCoro::Task<bool> endWithin(qint64 ms);

signals:
    void changed();

private:
    // end() without touching the page mark.
    QCoro::Task<> endRunning();
    void scheduleNotification();
    void endIfFailedUnseen();
    void onOneToOne(bool active);

    GroupCallSessionHostParts parts_;
    std::unique_ptr<GroupCallSession> current_;
    // Calls on their way out; they go with the host when it goes first.
    std::vector<std::unique_ptr<GroupCallSession>> ending_;
    bool pageOpen_ = false;
    // The conversation whose page set the mark.
    QString pageOf_;
    Scheduler::TimerId notification_ = 0;
};

// Whether a group call runs in the window, for the one-to-one call entries
// that refuse a second call.
class GroupCallBusyNotifier final : public QObject {
    Q_OBJECT
public:
    explicit GroupCallBusyNotifier(GroupCallSessionHost& host, QObject* parent = nullptr);

    [[nodiscard]] bool busy() const;

signals:
    void busyChanged(bool busy);

private:
    QPointer<GroupCallSessionHost> host_;
    bool last_ = false;
};

extern const Provider<GroupCallSessionHost> groupCallSessionProvider;
extern const Provider<GroupCallBusyNotifier> groupCallBusyProvider;

} // namespace tessaro
