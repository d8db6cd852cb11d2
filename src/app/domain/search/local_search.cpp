/*
 * Splits the contacts that match a keyword into friends and groups for the search page, leaving
 * the matching itself to searchContacts.
 */
#include "domain/search/local_search.h"

#include "domain/contacts/contact_index.h"

namespace tessaro {

namespace {
constexpr qint64 kFriendKind = 0;
constexpr qint64 kGroupKind = 1;
} // namespace

QString LocalSearchResults::toString() const
{
    return QStringLiteral("LocalSearchResults(friends=%1, groups=%2)")
        .arg(friends.size())
        .arg(groups.size());
}

bool isBlankKeyword(const QString& keyword)
{
    return keyword.trimmed().isEmpty();
}

LocalSearchResults localSearch(const QList<Contact>& contacts, const QString& keyword,
                               const LocalSearchType& scope)
{
    LocalSearchResults results;
    if (isBlankKeyword(keyword))
        return results;
    for (const Contact& match : searchContacts(contacts, keyword)) {
        // Under the groups scope a friend fails both tests and is dropped, while a group is kept
        // under every scope. Any other isGroup value lands in neither list.
        if (match.isGroup == kFriendKind && scope.includesFriends())
            results.friends.append(match);
        else if (match.isGroup == kGroupKind)
            results.groups.append(match);
    }
    return results;
}

} // namespace tessaro
