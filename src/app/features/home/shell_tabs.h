#pragma once

#include "core/i18n/translate.h"

#include <QList>
#include <QString>

namespace tessaro {

// One home tab.
struct ShellTabSpec {
    QString title;
    QString label; // a shorter button label, or "" (the title is shown)
    QString key;   // also the name of its icons
    QString legacyPath;
    bool showsSearch = false;
    bool showsAddMenu = false;

    [[nodiscard]] QString iconAsset() const;
    [[nodiscard]] QString activeIconAsset() const;
    [[nodiscard]] QString buttonText() const { return label.isEmpty() ? title : label; }
};

inline constexpr int kHomeTabCount = 4;

// The four tabs in their order: message, contacts, compass, mine.
[[nodiscard]] QList<ShellTabSpec> buildShellTabs(const Translate& t);
// Any stored index shows the nearest tab.
[[nodiscard]] int clampTabIndex(int index);
// The key of the tab at index (clamped).
[[nodiscard]] QString tabKeyAt(int index);
// The index of the tab with key, or none.
[[nodiscard]] std::optional<int> tabIndexOf(const QString& key);

// The unread badge: hidden ("") at 0 or less, the number up to 99, "99+" above.
[[nodiscard]] QString unreadBadgeText(qint64 count);

// The rows the "+" menu can have, in this order.
enum class ShellAddAction { refresh, addFriend, createGroup, scan };

[[nodiscard]] QString shellAddActionName(ShellAddAction action);
[[nodiscard]] QString shellAddActionLabelKey(ShellAddAction action);
[[nodiscard]] QString shellAddActionIcon(ShellAddAction action);

// The actions of the message list's and the contacts list's "+" menus.
[[nodiscard]] QList<ShellAddAction> messageAddActions();
[[nodiscard]] QList<ShellAddAction> contactsAddActions();
// The rows shown of actions: add friend only in run mode 2, create group only
// with the group switch at 1, scan only without desktop features.
[[nodiscard]] QList<ShellAddAction> shellAddMenuRows(const QList<ShellAddAction>& actions,
                                                     qint64 runMode, qint64 groupChat,
                                                     bool desktopFeatures);
// Where a chosen row navigates ("" for refresh, which syncs instead).
[[nodiscard]] QString shellAddActionLocation(ShellAddAction action);

// The local search a tab's search button opens: scope 1 from messages, 2 from the others.
[[nodiscard]] QString searchLocationForTab(const QString& key);

} // namespace tessaro
