#pragma once

#include "data/model/contact.h"
#include "domain/search/local_search_type.h"

#include <QList>
#include <QString>

namespace tessaro {

// What the local search page lists: the matching friends and groups, each in
// the order they were given.
struct LocalSearchResults {
    QList<Contact> friends;
    QList<Contact> groups;

    [[nodiscard]] bool isEmpty() const { return friends.isEmpty() && groups.isEmpty(); }
    // "LocalSearchResults(friends=<count>, groups=<count>)".
    [[nodiscard]] QString toString() const;

    bool operator==(const LocalSearchResults&) const = default;
};

// True when nothing but blanks was typed.
[[nodiscard]] bool isBlankKeyword(const QString& keyword);

// The stored friends and groups that match the keyword (searchContacts: the
// trimmed keyword inside a name, the pinyin or the account, ignoring case).
// Friends only when the scope lists them; system accounts never. A blank
// keyword finds nothing.
[[nodiscard]] LocalSearchResults localSearch(const QList<Contact>& contacts, const QString& keyword,
                                             const LocalSearchType& scope);

} // namespace tessaro
