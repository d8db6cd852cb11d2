/*
 * Builds the list of groups to show: visibleGroups either searches or filters by tab, then sorts
 * the result with the same index letters as the contacts page.
 */
#include "domain/group/group_list.h"

#include "domain/contacts/contact_index.h"

#include <algorithm>

namespace tessaro {

QList<Contact> visibleGroups(const QList<Contact>& groups, const QString& keyword,
                             const QString& myUserId, GroupTab tab)
{
    const QString key = keyword.trimmed();
    // A keyword search starts from the full list, so it also finds groups outside the chosen tab.
    return sortGroups(key.isEmpty() ? filterGroups(groups, tab, myUserId)
                                    : searchContacts(groups, key));
}

QList<Contact> filterGroups(const QList<Contact>& groups, GroupTab tab, const QString& myUserId)
{
    QList<Contact> kept;
    for (const Contact& group : groups) {
        bool keep = true;
        switch (tab) {
        case GroupTab::all:
            break;
        case GroupTab::created:
            keep = group.isOwner(myUserId);
            break;
        case GroupTab::managed:
            keep = group.role == 2;
            break;
        case GroupTab::joined:
            keep = group.role == 3;
            break;
        }
        if (keep)
            kept.append(group);
    }
    return kept;
}

QList<Contact> sortGroups(const QList<Contact>& groups)
{
    // Each letter is worked out once and kept beside its group, rather than again in every
    // comparison.
    QList<std::pair<QString, Contact>> lettered;
    lettered.reserve(groups.size());
    for (const Contact& group : groups)
        lettered.append({contactIndexLetter(group), group});
    // The sort must be stable, because groups with the same letter compare as equal and have to
    // keep their input order.
    std::stable_sort(lettered.begin(), lettered.end(), [](const auto& a, const auto& b) {
        return compareIndexLetters(a.first, b.first) < 0;
    });
    QList<Contact> sorted;
    sorted.reserve(lettered.size());
    for (auto& entry : lettered)
        sorted.append(std::move(entry.second));
    return sorted;
}

} // namespace tessaro
