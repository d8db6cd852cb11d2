#include "core/ui/overlay_session.h"

#include "core/util/resume_later.h"

namespace tessaro {

OverlaySession::OverlaySession(bool dismissible, QObject* parent)
    : QObject(parent), state_(std::make_shared<State>()), dismissible_(dismissible)
{
}

OverlaySession::~OverlaySession()
{
    if (state_->done)
        return;
    // Gone with its window: the waiters answer nothing, from the event loop
    // rather than from inside this destructor.
    state_->done = true;
    resumeLater(std::exchange(state_->waiters, {}));
}

void OverlaySession::close(const QVariant& value)
{
    // Closing with undefined or null is closing without a value.
    if (!value.isValid() || value.isNull())
        finish(std::nullopt);
    else
        finish(value);
}

void OverlaySession::closeEmpty()
{
    finish(std::nullopt);
}

void OverlaySession::dismiss()
{
    if (dismissible_)
        finish(std::nullopt);
}

void OverlaySession::finish(std::optional<QVariant> value)
{
    if (state_->done)
        return;
    state_->done = true;
    state_->value = std::move(value);
    emit closed();
    // Keep the state alive across the resumptions: a waiter may destroy us.
    const auto state = state_;
    for (auto h : std::exchange(state->waiters, {}))
        h.resume();
}

} // namespace tessaro
