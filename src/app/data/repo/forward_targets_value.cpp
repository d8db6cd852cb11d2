#include "data/repo/forward_targets_value.h"

#include "core/platform/window_container.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/contact_repository.h"

namespace tessaro {

void ForwardTargetsValue::WaitForAnswer::await_resume() const
{
    if (waiter->abandoned)
        throw OwnerGone{};
}

ForwardTargetsValue::ForwardTargetsValue(ContactRepository& repository, QString excludeId,
                                         QObject* parent)
    : QObject(parent), excludeId_(std::move(excludeId))
{
    spawn(fetch(repository), QStringLiteral("forwardTargets"));
}

ForwardTargetsValue::~ForwardTargetsValue()
{
    wakeWaiters(true);
}

QCoro::Task<QList<ForwardTarget>> ForwardTargetsValue::get()
{
    while (loading_) {
        auto waiter = std::make_shared<Waiter>();
        waiters_.push_back(waiter);
        WaitForAnswer wait{waiter};
        co_await wait;
    }
    if (error_)
        std::rethrow_exception(error_);
    // A copy: QCoro moves from a member given to co_return as it is.
    co_return QList<ForwardTarget>(targets_);
}

QCoro::Task<> ForwardTargetsValue::fetch(ContactRepository& repository)
{
    OwnerGuard guard(this);
    QList<ForwardTarget> targets;
    std::exception_ptr error;
    try {
        QCoro::Task<QList<ForwardTarget>> fetching = repository.forwardTargets(excludeId_);
        targets = co_await std::move(fetching);
    } catch (const OwnerGone&) {
        // The window's store went first; this object follows it shortly.
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    // An answer that comes after this object ended has nobody to go to.
    guard.check();
    targets_ = std::move(targets);
    error_ = error;
    loading_ = false;
    emit changed();
    wakeWaiters(false);
}

void ForwardTargetsValue::wakeWaiters(bool abandoned)
{
    const std::vector<std::shared_ptr<Waiter>> waiting = std::move(waiters_);
    waiters_.clear();
    for (const auto& waiter : waiting) {
        waiter->abandoned = abandoned;
        if (waiter->handle)
            waiter->handle.resume();
    }
}

const Family<QString, ForwardTargetsValue> forwardTargetsProvider{
    QStringLiteral("forwardTargets"), [](WindowContainer& c, const QString& excludeId) {
        return std::make_unique<ForwardTargetsValue>(c.read(contactRepositoryProvider), excludeId);
    }};

} // namespace tessaro
