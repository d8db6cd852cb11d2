#include "data/repo/forward_targets_value.h"

#include "core/platform/window_container.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/contact_repository.h"

namespace tessaro {

ForwardTargetsValue::ForwardTargetsValue(ContactRepository& repository, QString excludeId,
                                         QObject* parent)
    : QObject(parent), excludeId_(std::move(excludeId))
{
    spawn(fetch(repository), QStringLiteral("forwardTargets"));
}

ForwardTargetsValue::~ForwardTargetsValue()
{
    waiters_.abandonAll();
}

QCoro::Task<QList<ForwardTarget>> ForwardTargetsValue::get()
{
    while (loading_) {
        WaitList::Awaiter parked = waiters_.wait();
        co_await parked;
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
    } catch (...) {
        // A reply that went without an answer is a failure like any other:
        // the picker says so instead of waiting for ever.
        error = std::current_exception();
    }
    // An answer that comes after this object ended has nobody to go to.
    guard.check();
    targets_ = std::move(targets);
    error_ = error;
    loading_ = false;
    emit changed();
    waiters_.wakeAll();
}

const Family<QString, ForwardTargetsValue> forwardTargetsProvider{
    QStringLiteral("forwardTargets"), [](WindowContainer& c, const QString& excludeId) {
        return std::make_unique<ForwardTargetsValue>(c.read(contactRepositoryProvider), excludeId);
    }};

} // namespace tessaro
