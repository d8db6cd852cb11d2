#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <optional>
#include <utility>

namespace tessaro {

// Thrown into a coroutine whose owning QObject died while it was suspended.
// spawn() ends such a coroutine quietly.
struct OwnerGone : std::exception {
    const char* what() const noexcept override { return "owner destroyed"; }
};

// Keeps a coroutine that belongs to a QObject from touching it after it died:
//
//     OwnerGuard guard(this);
//     auto reply = co_await guard(api.fetch());   // throws OwnerGone if `this` died
//
// or, around any other awaitable, `co_await x; guard.check();`.
class OwnerGuard {
public:
    explicit OwnerGuard(const QObject* owner) : owner_(owner) {}

    [[nodiscard]] bool alive() const { return !owner_.isNull(); }
    void check() const
    {
        if (!alive())
            throw OwnerGone{};
    }

    template<typename T>
    QCoro::Task<T> operator()(QCoro::Task<T> task) const
    {
        // Copy: the guard object may live in the frame of a coroutine that ends
        // before this one resumes.
        const QPointer<const QObject> owner = owner_;
        // A failure that comes after the owner died ends the coroutine as
        // its death does: a handler of the failure would touch the owner.
        if constexpr (std::is_void_v<T>) {
            try {
                co_await std::move(task);
            } catch (...) {
                if (owner.isNull())
                    throw OwnerGone{};
                throw;
            }
            if (owner.isNull())
                throw OwnerGone{};
        } else {
            std::optional<T> value;
            try {
                value.emplace(co_await std::move(task));
            } catch (...) {
                if (owner.isNull())
                    throw OwnerGone{};
                throw;
            }
            if (owner.isNull())
                throw OwnerGone{};
            co_return std::move(*value);
        }
    }

private:
    QPointer<const QObject> owner_;
};

} // namespace tessaro
