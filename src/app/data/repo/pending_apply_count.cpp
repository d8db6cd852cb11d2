/*
 * Fetches the pending count in a spawned coroutine and publishes it through countChanged,
 * numbering each request so that a slow older answer cannot overwrite a newer one.
 */
#include "data/repo/pending_apply_count.h"

#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/contact_repository.h"

#include <functional>

namespace tessaro {

namespace {

QCoro::Task<> ask(PendingApplyCount* owner, ContactRepository& repository,
                  std::function<void(int)> answer)
{
    OwnerGuard guard(owner);
    const int count = co_await guard(repository.pendingApplyCount());
    answer(count);
}

} // namespace

PendingApplyCount::PendingApplyCount(ContactRepository& repository, QObject* parent)
    : QObject(parent), repository_(repository)
{}

void PendingApplyCount::refresh()
{
    const quint64 request = ++latestRequest_;
    spawn(ask(this, repository_, [this, request](int count) { accept(request, count); }),
          QStringLiteral("pendingApplyCount"));
}

void PendingApplyCount::accept(quint64 request, int count)
{
    // With requests 1 and 2 in flight, latestRequest_ is 2, so answer 1 is dropped whenever it
    // arrives. An unchanged count ends here too and emits no signal.
    if (request != latestRequest_ || count == count_)
        return;
    count_ = count;
    emit countChanged(count_);
}

} // namespace tessaro
