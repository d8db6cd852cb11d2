/*
 * Describes the home tabs, the unread badge and the "+" menu as plain functions over fixed tables.
 * No state is kept: callers pass in the translator, run mode and switches each time and get fresh
 * values. Tab keys and action names tie the parts together, since asset paths and translation keys
 * are built from them and the shell model looks chosen actions up by name.
 */
#include "features/home/shell_tabs.h"

#include <algorithm>

namespace tessaro {

// The path comes without "qrc:/", which the shell model puts in front. The key "message" gives
// assets/icons/navbar/message.svg, so a key needs files of that name.
QString ShellTabSpec::iconAsset() const
{
    return QStringLiteral("assets/icons/navbar/") + key + QStringLiteral(".svg");
}

QString ShellTabSpec::activeIconAsset() const
{
    return QStringLiteral("assets/icons/navbar/") + key + QStringLiteral("-active.svg");
}

QList<ShellTabSpec> buildShellTabs(const Translate& t)
{
    const auto tr = [&t](const char* key) { return t(QString::fromLatin1(key), {}); };
    // Order and keys must match kTabKeys, because the same index selects from both. Only the last
    // tab has a shorter label; the empty ones make buttonText use the title.
    return {
        {tr("user.appName"), {}, QStringLiteral("message"), QStringLiteral("pages/message/index"),
         true, true},
        {tr("user.contacts"), {}, QStringLiteral("contacts"),
         QStringLiteral("pages/contacts/index"), true, true},
        {tr("user.compass"), {}, QStringLiteral("compass"), QStringLiteral("pages/compass/index"),
         false, false},
        {tr("user.mine"), tr("user.mineTab"), QStringLiteral("mine"),
         QStringLiteral("pages/mine/index"), false, false},
    };
}

int clampTabIndex(int index)
{
    // -1 becomes 0 and 7 becomes 3.
    return std::clamp(index, 0, kHomeTabCount - 1);
}

namespace {
// Raising kHomeTabCount without adding a key here would still compile, and leave a null entry for
// tabKeyAt and tabIndexOf to read.
constexpr const char* kTabKeys[kHomeTabCount] = {"message", "contacts", "compass", "mine"};
}

QString tabKeyAt(int index)
{
    return QString::fromLatin1(kTabKeys[clampTabIndex(index)]);
}

std::optional<int> tabIndexOf(const QString& key)
{
    for (int i = 0; i < kHomeTabCount; ++i)
        if (key == QLatin1String(kTabKeys[i]))
            return i;
    return std::nullopt;
}

QString unreadBadgeText(qint64 count)
{
    if (count <= 0)
        return {};
    // 99 shows as "99" and 100 as "99+".
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString shellAddActionName(ShellAddAction action)
{
    // There is no default case, so compilers can warn when a new action is not handled. The return
    // after the switch covers a value outside the enum.
    switch (action) {
    case ShellAddAction::refresh: return QStringLiteral("refresh");
    case ShellAddAction::addFriend: return QStringLiteral("addFriend");
    case ShellAddAction::createGroup: return QStringLiteral("createGroup");
    case ShellAddAction::scan: return QStringLiteral("scan");
    }
    return {};
}

QString shellAddActionLabelKey(ShellAddAction action)
{
    // Scan gives "shell.scan", so renaming an action also changes the translation key it needs.
    return QStringLiteral("shell.") + shellAddActionName(action);
}

QString shellAddActionIcon(ShellAddAction action)
{
    switch (action) {
    case ShellAddAction::refresh: return QStringLiteral("\u21bb");
    case ShellAddAction::addFriend: return QStringLiteral("\u263a");
    case ShellAddAction::createGroup: return QStringLiteral("\u2637");
    case ShellAddAction::scan: return QStringLiteral("\u2317");
    }
    return {};
}

QList<ShellAddAction> messageAddActions()
{
    // The shell model resolves chosen names through this list, so it has to hold the contacts
    // menu's actions too.
    return {ShellAddAction::refresh, ShellAddAction::addFriend, ShellAddAction::createGroup,
            ShellAddAction::scan};
}

QList<ShellAddAction> contactsAddActions()
{
    return {ShellAddAction::createGroup, ShellAddAction::addFriend, ShellAddAction::scan};
}

QList<ShellAddAction> shellAddMenuRows(const QList<ShellAddAction>& actions, qint64 runMode,
                                       qint64 groupChat, bool desktopFeatures)
{
    QList<ShellAddAction> rows;
    for (ShellAddAction a : actions) {
        // The order of the given actions is kept. The contacts actions with run mode 2, group
        // switch 0 and no desktop features leave addFriend, then scan.
        const bool shown = (a == ShellAddAction::refresh) ||
                           (a == ShellAddAction::addFriend && runMode == 2) ||
                           (a == ShellAddAction::createGroup && groupChat == 1) ||
                           (a == ShellAddAction::scan && !desktopFeatures);
        if (shown)
            rows.append(a);
    }
    return rows;
}

QString shellAddActionLocation(ShellAddAction action)
{
    switch (action) {
    case ShellAddAction::refresh: return {};
    case ShellAddAction::addFriend: return QStringLiteral("/contacts/search");
    case ShellAddAction::createGroup: return QStringLiteral("/index/userSelection?type=1");
    case ShellAddAction::scan: return QStringLiteral("/index/scan");
    }
    return {};
}

QString searchLocationForTab(const QString& key)
{
    return QStringLiteral("/index/search?type=") +
           (key == u"message" ? QStringLiteral("1") : QStringLiteral("2"));
}

} // namespace tessaro
