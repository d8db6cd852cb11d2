#pragma once

#include <QString>
#include <QVariant>

namespace tessaro {

// The scope of the local search page, carried by the page's "type" query
// value: the conversation list opens it with 1 (everything), the contacts list
// with 2 (friends, whose rows lead to their detail page). Groups are searched
// in every scope.
class LocalSearchType {
public:
    static const LocalSearchType all;
    static const LocalSearchType contacts;
    static const LocalSearchType groups;

    // The scope whose code the value's text form holds as an integer; all
    // when the value is missing, not an integer or names no scope.
    [[nodiscard]] static LocalSearchType fromValue(const QVariant& value);

    [[nodiscard]] constexpr int code() const { return code_; }
    // The translation key of the page title.
    [[nodiscard]] QString titleKey() const { return QString::fromLatin1(titleKey_); }
    [[nodiscard]] constexpr bool includesFriends() const { return includesFriends_; }

    constexpr bool operator==(const LocalSearchType& other) const { return code_ == other.code_; }

private:
    constexpr LocalSearchType(int code, const char* titleKey, bool includesFriends)
        : code_(code), titleKey_(titleKey), includesFriends_(includesFriends)
    {}

    int code_;
    const char* titleKey_;
    bool includesFriends_;
};

inline constexpr LocalSearchType LocalSearchType::all{1, "common.search", true};
inline constexpr LocalSearchType LocalSearchType::contacts{2, "common.searchContacts", true};
inline constexpr LocalSearchType LocalSearchType::groups{3, "common.searchGroup", false};

} // namespace tessaro
