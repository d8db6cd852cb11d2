#include "domain/group_call/group_call_session_host.h"

#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller.h"
#include "domain/group_call/group_call_hub.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_trace.h"
#include "domain/session/session_end_steps.h"

#include <QPointer>

#include <stdexcept>

namespace tessaro {

GroupCallSessionHost::GroupCallSessionHost(GroupCallSessionHostParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts))
{
    if (parts_.followOneToOne)
        parts_.followOneToOne(this, [this](bool active) { onOneToOne(active); });
}

GroupCallSessionHost::~GroupCallSessionHost()
{
    if (notification_ && parts_.scheduler)
        parts_.scheduler->cancel(notification_);
}

GroupCallSession* GroupCallSessionHost::sessionFor(const QString& conversationId) const
{
    return current_ && current_->conversationId() == conversationId ? current_.get() : nullptr;
}

QCoro::Task<GroupCallSession*> GroupCallSessionHost::join(QString conversationId, QString name)
{
    const OwnerGuard guard(this);
    // Another join may start a call while this one waits for an end: after
    // each wait the window is looked at again, so only one call runs.
    while (current_) {
        if (GroupCallSession* same = sessionFor(conversationId))
            co_return same;
        co_await guard(endRunning());
    }
    if (!parts_.factory)
        throw std::logic_error("group-call host without a controller factory");
    auto session = std::make_unique<GroupCallSession>(parts_.factory(conversationId, name),
                                                      conversationId, name, parts_.hub);
    GroupCallSession* made = session.get();
    // Every change of the call's view reaches the host's watchers (the mini
    // bar's time and count, the chat's bar, the page), not only its phase.
    connect(made, &GroupCallSession::changed, this, [this] {
        scheduleNotification();
        endIfFailedUnseen();
    });
    current_ = std::move(session);
    scheduleNotification();
    spawn(made->controller().start(), groupCallLogTag.toString());
    co_return made;
}

QCoro::Task<GroupCallSession*> GroupCallSessionHost::openPage(QString conversationId, QString name)
{
    if (!pageOpen_) {
        pageOpen_ = true;
        scheduleNotification();
    }
    pageOf_ = conversationId;
    return join(std::move(conversationId), std::move(name));
}

void GroupCallSessionHost::closePage(const QString& conversationId)
{
    if (!pageOpen_ || conversationId != pageOf_)
        return;
    pageOpen_ = false;
    pageOf_.clear();
    scheduleNotification();
    endIfFailedUnseen();
}

QCoro::Task<> GroupCallSessionHost::end()
{
    pageOpen_ = false;
    pageOf_.clear();
    return endRunning();
}

QCoro::Task<> GroupCallSessionHost::endRunning()
{
    std::unique_ptr<GroupCallSession> session = std::move(current_);
    if (!session)
        co_return;
    disconnect(session.get(), nullptr, this, nullptr);
    scheduleNotification();
    const QString conversationId = session->conversationId();
    const quint64 generation = parts_.presence ? parts_.presence->generation() : 0;
    const QPointer<GroupCallSession> ending(session.get());
    ending_.push_back(std::move(session));
    // The session goes with the host if the host goes first (its end then
    // stops with OwnerGone); otherwise the host lets it go once it ended.
    co_await ending->end();
    // The others may talk on in the room: the group shows their call again.
    // What a refused leave left of this client's own sessions is no call.
    if (parts_.presence)
        spawn(parts_.presence->onLeftRoom(conversationId, generation,
                                          ending ? ending->controller().room()->ownSessionIds()
                                                 : QStringList()),
              groupCallLogTag.toString());
    if (!ending)
        co_return;
    std::erase_if(ending_, [&](const std::unique_ptr<GroupCallSession>& s) {
        return s.get() == ending.data();
    });
}

QCoro::Task<bool> GroupCallSessionHost::endWithin(qint64 ms)
{
    if (!parts_.scheduler) {
        co_await end();
        co_return true;
    }
    try {
        co_await OwnerGuard(this)(withTimeout(*parts_.scheduler, end(), ms));
        co_return true;
    } catch (const TimeoutError&) {
        logEvent(groupCallLogTag, QStringLiteral("挂断没在 %1 毫秒内结束，不再等").arg(ms));
        co_return false;
    }
}

void GroupCallSessionHost::endIfFailedUnseen()
{
    // While the page is open a failed call stays, so the page can show the
    // failure and offer a retry. A call that ended without the user (the
    // SFU had let him go) ends here as well, page or not.
    if (current_ && (current_->view().ended || (!pageOpen_ && current_->failed())))
        spawn(end(), groupCallLogTag.toString());
}

void GroupCallSessionHost::onOneToOne(bool active)
{
    if (current_ && active)
        spawn(end(), groupCallLogTag.toString());
}

void GroupCallSessionHost::scheduleNotification()
{
    if (notification_ || !parts_.scheduler)
        return;
    notification_ = parts_.scheduler->schedule(0, [this] {
        notification_ = 0;
        emit changed();
    });
}

GroupCallBusyNotifier::GroupCallBusyNotifier(GroupCallSessionHost& host, QObject* parent)
    : QObject(parent), host_(&host), last_(busy())
{
    connect(&host, &GroupCallSessionHost::changed, this, [this] {
        const bool now = busy();
        if (now == last_)
            return;
        last_ = now;
        emit busyChanged(now);
    });
}

bool GroupCallBusyNotifier::busy() const
{
    return host_ && host_->current();
}

namespace {

// The one-to-one call's state changes, from whichever controller is the
// window's current one (a new user gets a new controller).
void followOneToOneCalls(CallControllerSlot& slot, QObject* context,
                         std::function<void(bool)> listener)
{
    auto following = std::make_shared<QMetaObject::Connection>();
    auto attach = [following, context, listener](CallController* controller) {
        QObject::disconnect(*following);
        if (controller)
            *following = QObject::connect(
                controller, &CallController::stateChanged, context,
                [listener](const CallViewState& state) { listener(state.isActive()); });
    };
    attach(slot.current());
    QObject::connect(&slot, &CallControllerSlot::currentChanged, context, attach);
}

// The running call's goodbye, bounded as on quit.
QCoro::Task<> farewell(QPointer<GroupCallSessionHost> host)
{
    if (host)
        co_await host->endWithin(GroupCallSessionHost::farewellBoundMs);
}

} // namespace

const Provider<GroupCallSessionHost> groupCallSessionProvider{
    QStringLiteral("groupCallSession"), [](WindowContainer& c) {
        GroupCallSessionHostParts parts;
        parts.factory = c.read(groupCallControllerFactoryProvider);
        parts.hub = &c.read(groupCallHubProvider);
        parts.presence = &c.read(groupCallPresenceProvider);
        CallControllerSlot& calls = c.read(callControllerProvider);
        parts.followOneToOne = [&calls](QObject* context, std::function<void(bool)> listener) {
            followOneToOneCalls(calls, context, std::move(listener));
        };
        parts.scheduler = &c.read(schedulerProvider);
        auto host = std::make_unique<GroupCallSessionHost>(std::move(parts));
        // A call runs only once its host exists: from then on, the end of the
        // session waits for the call's goodbye, bounded as on quit, while
        // the old token still holds.
        c.read(sessionEndStepsProvider)
            .add(host.get(), [h = QPointer<GroupCallSessionHost>(host.get())] { return farewell(h); });
        return host;
    }};

const Provider<GroupCallBusyNotifier> groupCallBusyProvider{
    QStringLiteral("groupCallBusy"), [](WindowContainer& c) {
        return std::make_unique<GroupCallBusyNotifier>(c.read(groupCallSessionProvider));
    }};

} // namespace tessaro
