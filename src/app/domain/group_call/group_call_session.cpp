/*
 * Owns the controller of a call and passes its view changes on as changed() until the call ends.
 * end() silences the view, takes the room from the hub, waits for the hangup and then disposes the
 * controller, in that order.
 */
#include "domain/group_call/group_call_session.h"

#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "domain/group_call/group_call_controller.h"
#include "domain/group_call/group_call_hub.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_text.h"
#include "domain/group_call/sfu_trace.h"

namespace tessaro {

GroupCallSession::GroupCallSession(std::unique_ptr<GroupCallController> controller,
                                   QString conversationId, QString name, GroupCallHub* hub,
                                   QObject* parent)
    : QObject(parent), controller_(std::move(controller)),
      conversationId_(std::move(conversationId)), name_(std::move(name)), hub_(hub)
{
    viewConnection_ = connect(controller_.get(), &GroupCallController::viewChanged, this,
                              [this] { onView(); });
}

GroupCallSession::~GroupCallSession()
{
    // Cut before the members are destroyed, so a view change raised while the controller goes
    // cannot reach onView().
    disconnect(viewConnection_);
}

const GroupCallView& GroupCallSession::view() const
{
    return controller_->view();
}

std::optional<qint64> GroupCallSession::startedAtMs() const
{
    return controller_->joinedAtMs();
}

qint64 GroupCallSession::elapsedMs() const
{
    return controller_->elapsedMs();
}

void GroupCallSession::onView()
{
    if (ended_)
        return;
    emit changed();
}

QCoro::Task<> GroupCallSession::end()
{
    if (ended_)
        co_return;
    // Set before the wait, so a second end() during the hangup returns at once and does not hang
    // up twice.
    ended_ = true;
    disconnect(viewConnection_);
    if (hub_)
        hub_->release(controller_->room());
    const OwnerGuard guard(this);
    try {
        co_await guard(controller_->hangup());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logEvent(groupCallLogTag, QStringLiteral("挂断失败（继续收尾）：") +
                                      sfuErrorText(std::current_exception()));
    }
    // Reached after a failed hangup too, but not after OwnerGone, which leaves the coroutine
    // above.
    controller_->dispose();
}

} // namespace tessaro
