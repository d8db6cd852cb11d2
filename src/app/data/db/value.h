#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace tessaro {

// One column of a companion record: present with a value, or absent. In an
// insert an absent column takes its SQL default; in an update it keeps its
// stored value. For a nullable column T is std::optional<...>, and a present
// std::nullopt writes NULL.
template <typename T> class Value {
public:
    Value() = default;
    template <typename U = T>
    requires(std::constructible_from<T, U&&> && !std::same_as<std::remove_cvref_t<U>, Value>)
        Value(U&& value)
        : value_(std::in_place, std::forward<U>(value))
    {}

    [[nodiscard]] static Value absent() { return {}; }
    [[nodiscard]] bool present() const { return value_.has_value(); }
    // Only for a present value.
    [[nodiscard]] const T& get() const { return *value_; }

    bool operator==(const Value&) const = default;

private:
    std::optional<T> value_;
};

} // namespace tessaro
