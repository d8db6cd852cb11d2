#pragma once

#include "data/model/contact.h"

#include <QList>
#include <QString>

namespace tessaro {

// The tabs of the group-list page, in their order.
enum class GroupTab { all, created, managed, joined };

// The stored group contacts the group-list page shows: a keyword searches
// every group whatever the tab; without one the tab filters. Then sorted.
[[nodiscard]] QList<Contact> visibleGroups(const QList<Contact>& groups, const QString& keyword,
                                           const QString& myUserId, GroupTab tab);

// created: the user owns the group (by its owner id, whatever the stored
// role says); managed: role 2; joined: role 3. Order kept.
[[nodiscard]] QList<Contact> filterGroups(const QList<Contact>& groups, GroupTab tab,
                                          const QString& myUserId);

// By index letter, "#" last; groups under one letter keep their order.
[[nodiscard]] QList<Contact> sortGroups(const QList<Contact>& groups);

} // namespace tessaro
