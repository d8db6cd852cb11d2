/*
 * Does the type-independent work behind the container's templates: guarding creation, reporting
 * cycles, and ending objects in order. A read checks that creation is allowed, notes the object in
 * making_ while its factory runs, then adopts the finished slot into order_. Slots leave either
 * when their last hold goes or when the container is disposed.
 */
#include "core/platform/window_container.h"

#include <algorithm>

namespace tessaro {

ProviderCycleError::ProviderCycleError(const QStringList& chain)
    : std::logic_error(("provider cycle: " + chain.join(QStringLiteral(" -> "))).toStdString()),
      chain_(chain)
{}

WindowContainer::~WindowContainer()
{
    dispose();
}

std::shared_ptr<void> WindowContainer::holdOf(const void* address)
{
    // The hold carries no pointer of its own, so test its count, not its value.
    if (const auto it = holds_.find(address); it != holds_.end() && !it->second.expired())
        return it->second.lock();
    const std::weak_ptr<WindowContainer*> container = self_;
    // The pointer is null, yet a shared_ptr built with a deleter still runs it when the last copy
    // goes.
    std::shared_ptr<void> hold(nullptr, [container, address](void*) {
        if (const auto alive = container.lock())
            (*alive)->unwatch(address);
    });
    holds_[address] = hold;
    return hold;
}

void WindowContainer::unwatch(const void* address)
{
    // The entry must go with the object, since a later object may be given the same address.
    holds_.erase(address);
    if (disposing_)
        return;
    const auto it = std::find_if(order_.begin(), order_.end(), [address](const auto& slot) {
        return slot->address() == address;
    });
    if (it == order_.end())
        return;
    // Taken out of order_ before it is destroyed: its destructor may drop other holds and enter
    // unwatch again, which changes order_.
    std::unique_ptr<Slot> slot = std::move(*it);
    order_.erase(it);
    if (slot->unindex)
        slot->unindex();
    slot.reset();
}

void WindowContainer::dispose()
{
    // Set before the loop, so destructors can no longer make objects, and holds they drop only
    // lose their entry.
    disposing_ = true;
    while (!order_.empty()) {
        // Out of the index first, so the object's destructor cannot reach itself.
        std::unique_ptr<Slot> slot = std::move(order_.back());
        order_.pop_back();
        if (slot->unindex)
            slot->unindex();
        slot.reset();
    }
}

void WindowContainer::checkMayCreate(const void* id, const QString& label)
{
    if (disposing_)
        throw std::logic_error(("container disposed: cannot make " + label).toStdString());
}

void WindowContainer::beginCreate(const void* id, const QString& label)
{
    making_.emplace_back(id, label);
}

void WindowContainer::endCreate()
{
    making_.pop_back();
}

void WindowContainer::throwCycle(const void* id, const QString& label) const
{
    QStringList chain;
    // With A, B, C in the making and B read again, A is skipped and the chain reads B -> C -> B.
    bool inCycle = false;
    for (const auto& [makingId, makingLabel] : making_) {
        inCycle = inCycle || makingId == id;
        if (inCycle)
            chain.append(makingLabel);
    }
    chain.append(label);
    throw ProviderCycleError(chain);
}

void WindowContainer::checkMayOverride(bool created, const QString& name) const
{
    // A provider whose factory is still running counts as created too, because read enters it in
    // the index first.
    if (created || disposing_)
        throw std::logic_error(
            ("provider " + name + " was already read; replace it before its first read")
                .toStdString());
}

WindowContainer::Slot* WindowContainer::adopt(std::unique_ptr<Slot> slot,
                                              std::function<void()> unindex)
{
    slot->unindex = std::move(unindex);
    // Adoption follows the factory's return, so whatever the object read while being made already
    // stands before it and is destroyed after it.
    order_.push_back(std::move(slot));
    return order_.back().get();
}

} // namespace tessaro
