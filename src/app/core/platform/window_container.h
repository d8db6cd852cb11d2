#pragma once

#include "core/platform/provider.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace tessaro {

class WindowContext;
class WindowContainer;

// A page's hold on one item of a family whose items live only while watched:
// when the last hold of an item goes, the container destroys the item (a
// later watch makes a fresh one). Copies share one hold. A hold that outlives
// its container does nothing.
template <typename T> class Watched {
public:
    Watched() = default;
    [[nodiscard]] T* get() const { return value_; }
    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }
    explicit operator bool() const { return value_ != nullptr; }
    void reset()
    {
        handle_.reset();
        value_ = nullptr;
    }

private:
    friend class WindowContainer;
    std::shared_ptr<void> handle_;
    T* value_ = nullptr;
};

// Thrown when making an object needs that same object (a provider that reads
// itself, directly or through others). The message names the chain.
class ProviderCycleError : public std::logic_error {
public:
    explicit ProviderCycleError(const QStringList& chain);
    [[nodiscard]] const QStringList& chain() const { return chain_; }

private:
    QStringList chain_;
};

// Every long-lived object of one window. An object is made on its first read
// and lives until the container is disposed, which destroys the objects in the
// reverse order of their making (so an object can still use, in its
// destructor, whatever it read while it was made). Nothing here is shared
// between windows: each window has its own container.
//
// Before its first read any provider can be given another recipe (a fake in
// a test, the replaced values of a child window); replacing one that was
// already read is a programming error and throws std::logic_error.
class WindowContainer {
public:
    explicit WindowContainer(WindowContext* context = nullptr) : context_(context) {}
    ~WindowContainer();
    WindowContainer(const WindowContainer&) = delete;
    WindowContainer& operator=(const WindowContainer&) = delete;

    // The window this container belongs to; null for a container on its own.
    [[nodiscard]] WindowContext* context() const { return context_; }

    template <typename T> T& read(const Provider<T>& provider);
    template <typename Key, typename T> T& read(const Family<Key, T>& family, const Key& key);
    // Reads the item and holds it: the item is destroyed once no hold is left
    // (see Watched). An item read without a hold lives as usual.
    template <typename Key, typename T>
    Watched<T> watch(const Family<Key, T>& family, const Key& key);

    template <typename T> [[nodiscard]] bool isCreated(const Provider<T>& provider) const;
    template <typename Key, typename T>
    [[nodiscard]] bool isCreated(const Family<Key, T>& family, const Key& key) const;

    template <typename T>
    void override(const Provider<T>& provider, typename Provider<T>::Factory factory);
    template <typename T> void overrideValue(const Provider<T>& provider, T value);
    // An object the caller owns and keeps alive longer than this container.
    template <typename T> void overrideInstance(const Provider<T>& provider, T& instance);
    template <typename Key, typename T>
    void override(const Family<Key, T>& family, typename Family<Key, T>::Factory factory);

    // Destroys every object, newest first. Reads after this throw unless the
    // object still exists (an object's destructor may use older ones).
    void dispose();

private:
    struct Slot {
        virtual ~Slot() = default;
        [[nodiscard]] virtual const void* address() const = 0;
        std::function<void()> unindex;
    };
    template <typename T> struct TypedSlot final : Slot {
        std::unique_ptr<T, void (*)(T*)> value;
        explicit TypedSlot(std::unique_ptr<T, void (*)(T*)> v) : value(std::move(v)) {}
        [[nodiscard]] const void* address() const override { return value.get(); }
    };
    struct FamilyIndexBase {
        virtual ~FamilyIndexBase() = default;
        [[nodiscard]] virtual bool empty() const = 0;
    };
    template <typename Key, typename T> struct FamilyIndex final : FamilyIndexBase {
        // nullptr while the item is being made.
        std::map<Key, T*> items;
        [[nodiscard]] bool empty() const override { return items.empty(); }
    };
    using SlotMaker = std::function<std::unique_ptr<Slot>(WindowContainer&)>;

    template <typename T>
    static std::unique_ptr<Slot> owned(std::unique_ptr<T> value, const QString& name);

    // Bookkeeping shared by every type (window_container.cpp).
    void checkMayCreate(const void* id, const QString& label);
    void beginCreate(const void* id, const QString& label);
    void endCreate();
    [[noreturn]] void throwCycle(const void* id, const QString& label) const;
    void checkMayOverride(bool created, const QString& name) const;
    Slot* adopt(std::unique_ptr<Slot> slot, std::function<void()> unindex);
    // The shared hold of the object at address; its last copy calls unwatch.
    std::shared_ptr<void> holdOf(const void* address);
    void unwatch(const void* address);

    WindowContext* context_;
    bool disposing_ = false;
    // In the order of making; the back is destroyed first.
    std::vector<std::unique_ptr<Slot>> order_;
    // A provider's slot; nullptr while it is being made.
    std::unordered_map<const void*, Slot*> providers_;
    std::unordered_map<const void*, SlotMaker> overrides_;
    std::unordered_map<const void*, std::unique_ptr<FamilyIndexBase>> families_;
    std::unordered_map<const void*, std::shared_ptr<void>> familyOverrides_;
    // What is being made right now, outermost first (for cycle messages).
    std::vector<std::pair<const void*, QString>> making_;
    // Watched objects and their live holds.
    std::unordered_map<const void*, std::weak_ptr<void>> holds_;
    // Gone with the container, so holds that outlive it do nothing.
    std::shared_ptr<WindowContainer*> self_ = std::make_shared<WindowContainer*>(this);
};

template <typename Key, typename T>
Watched<T> WindowContainer::watch(const Family<Key, T>& family, const Key& key)
{
    Watched<T> held;
    held.value_ = &read(family, key);
    held.handle_ = holdOf(held.value_);
    return held;
}

template <typename T>
std::unique_ptr<WindowContainer::Slot> WindowContainer::owned(std::unique_ptr<T> value,
                                                              const QString& name)
{
    if (!value)
        throw std::logic_error(("provider " + name + " made nothing").toStdString());
    return std::make_unique<TypedSlot<T>>(
        std::unique_ptr<T, void (*)(T*)>(value.release(), [](T* p) { delete p; }));
}

template <typename T> T& WindowContainer::read(const Provider<T>& provider)
{
    const void* id = &provider;
    if (const auto it = providers_.find(id); it != providers_.end()) {
        if (!it->second)
            throwCycle(id, provider.name());
        return *static_cast<TypedSlot<T>*>(it->second)->value;
    }
    checkMayCreate(id, provider.name());
    providers_.emplace(id, nullptr);
    beginCreate(id, provider.name());
    std::unique_ptr<Slot> slot;
    try {
        if (const auto o = overrides_.find(id); o != overrides_.end())
            slot = o->second(*this);
        else
            slot = owned<T>(provider.factory()(*this), provider.name());
    } catch (...) {
        endCreate();
        providers_.erase(id);
        throw;
    }
    endCreate();
    Slot* raw = adopt(std::move(slot), [this, id] { providers_.erase(id); });
    providers_[id] = raw;
    return *static_cast<TypedSlot<T>*>(raw)->value;
}

template <typename Key, typename T>
T& WindowContainer::read(const Family<Key, T>& family, const Key& key)
{
    const void* id = &family;
    auto& base = families_[id];
    if (!base)
        base = std::make_unique<FamilyIndex<Key, T>>();
    auto& items = static_cast<FamilyIndex<Key, T>*>(base.get())->items;
    const QString label = family.name() + QStringLiteral("(…)");
    if (const auto it = items.find(key); it != items.end()) {
        if (!it->second)
            throwCycle(id, label);
        return *it->second;
    }
    checkMayCreate(id, label);
    items.emplace(key, nullptr);
    beginCreate(id, label);
    std::unique_ptr<Slot> slot;
    try {
        if (const auto o = familyOverrides_.find(id); o != familyOverrides_.end())
            slot = owned<T>((*std::static_pointer_cast<typename Family<Key, T>::Factory>(
                                o->second))(*this, key),
                            family.name());
        else
            slot = owned<T>(family.factory()(*this, key), family.name());
    } catch (...) {
        endCreate();
        items.erase(key);
        throw;
    }
    endCreate();
    T* value = static_cast<TypedSlot<T>*>(slot.get())->value.get();
    // items lives in families_, which outlives every slot.
    adopt(std::move(slot), [&items, key] { items.erase(key); });
    items[key] = value;
    return *value;
}

template <typename T> bool WindowContainer::isCreated(const Provider<T>& provider) const
{
    const auto it = providers_.find(&provider);
    return it != providers_.end() && it->second;
}

template <typename Key, typename T>
bool WindowContainer::isCreated(const Family<Key, T>& family, const Key& key) const
{
    const auto it = families_.find(&family);
    if (it == families_.end())
        return false;
    const auto& items = static_cast<const FamilyIndex<Key, T>*>(it->second.get())->items;
    const auto item = items.find(key);
    return item != items.end() && item->second;
}

template <typename T>
void WindowContainer::override(const Provider<T>& provider, typename Provider<T>::Factory factory)
{
    checkMayOverride(providers_.contains(&provider), provider.name());
    overrides_[&provider] = [factory = std::move(factory), name = provider.name()](
                                WindowContainer& c) { return owned<T>(factory(c), name); };
}

template <typename T> void WindowContainer::overrideValue(const Provider<T>& provider, T value)
{
    override<T>(provider, [value = std::move(value)](WindowContainer&) {
        return std::make_unique<T>(value);
    });
}

template <typename T>
void WindowContainer::overrideInstance(const Provider<T>& provider, T& instance)
{
    checkMayOverride(providers_.contains(&provider), provider.name());
    overrides_[&provider] = [instance = &instance](WindowContainer&) -> std::unique_ptr<Slot> {
        return std::make_unique<TypedSlot<T>>(
            std::unique_ptr<T, void (*)(T*)>(instance, [](T*) {}));
    };
}

template <typename Key, typename T>
void WindowContainer::override(const Family<Key, T>& family,
                               typename Family<Key, T>::Factory factory)
{
    const auto it = families_.find(&family);
    checkMayOverride(it != families_.end() && !it->second->empty(), family.name());
    familyOverrides_[&family] =
        std::make_shared<typename Family<Key, T>::Factory>(std::move(factory));
}

} // namespace tessaro
