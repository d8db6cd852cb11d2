/*
 * Runs registered callbacks once when an operation is cancelled, through state shared by the
 * token's copies.
 */
#include "core/net/cancel_token.h"

#include <utility>

namespace tessaro {

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel()
{
    if (state_->cancelled)
        return;
    // Set before the listeners run, so a nested cancel() returns at once.
    state_->cancelled = true;
    // A listener may add or remove others while it runs.
    auto listeners = std::exchange(state_->listeners, {});
    for (auto& [id, fn] : listeners)
        fn();
}

CancelToken::ListenerId CancelToken::onCancel(std::function<void()> fn)
{
    if (state_->cancelled) {
        fn();
        // Real ids start at 1, so removing 0 does nothing.
        return 0;
    }
    const ListenerId id = state_->nextId++;
    state_->listeners.emplace(id, std::move(fn));
    return id;
}

void CancelToken::removeListener(ListenerId id)
{
    state_->listeners.erase(id);
}

} // namespace tessaro
