/*
 * Gathers the state of a window's services into properties for the home shell and runs the actions
 * of its "+" menu. attach reads the providers and links their change signals to the model's own;
 * before that the getters give fallbacks such as tab 0 or an empty list. A chosen row goes through
 * chooseAction, also when it comes from openAddMenu, and ends in a sync or a route push. Work that
 * waits runs in coroutines started with spawn, each with an OwnerGuard on this model.
 */
#include "features/home/home_shell_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_hub.h"
#include "core/router/app_router.h"
#include "core/store/session_store.h"
#include "core/ui/desktop_layout.h"
#include "core/ui/overlay_presenter.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/conversation_totals.h"
#include "features/home/home_tab_index.h"
#include "features/home/shell_tabs.h"
#include "features/home/startup_update_check.h"
#include "features/shell/first_launch_permission_prompt.h"

#include <QQmlEngine>

namespace tessaro {

namespace {
// Searching the message list's actions is enough because it holds all four, the three of the
// contacts menu among them. A new action has to be in that list, or its row would do nothing when
// chosen.
std::optional<ShellAddAction> actionNamed(const QString& name)
{
    for (ShellAddAction a : messageAddActions())
        if (shellAddActionName(a) == name)
            return a;
    return std::nullopt;
}
} // namespace

HomeShellModel::HomeShellModel(QObject* parent) : QObject(parent) {}

HomeShellModel::HomeShellModel(WindowContainer& container, QObject* parent) : QObject(parent)
{
    attach(container);
}

void HomeShellModel::componentComplete()
{
    // The constructor over a container has attached already; a second attach would connect every
    // signal twice.
    if (container_)
        return;
    // Without a window context the model stays unattached and its getters keep their fallbacks.
    if (WindowContext* context = WindowContext::of(qmlEngine(this)))
        attach(context->container());
}

void HomeShellModel::attach(WindowContainer& c)
{
    container_ = &c;
    tabIndex_ = &c.read(homeTabIndexProvider);
    connect(tabIndex_, &HomeTabIndex::indexChanged, this, &HomeShellModel::currentIndexChanged);
    session_ = &c.read(sessionStoreProvider);
    connect(session_, &SessionStore::stateChanged, this, [this] {
        // Raised before the signal, so that bindings which run on it read the new number.
        ++revision_;
        emit sessionChanged();
    });
    i18n_ = &c.read(appI18nProvider);
    connect(i18n_, &AppI18n::revisionChanged, this, [this] {
        // A new language changes the menu labels as well as the tabs. sessionChanged goes out too
        // because it is the notify signal of revision, on which the menu bindings depend.
        ++revision_;
        emit tabsChanged();
        emit sessionChanged();
    });
    try {
        totals_ = &c.read(visibleTotalsProvider);
        connect(totals_, &ConversationTotals::totalsChanged, this, [this] {
            // Kept as a copy, so badgeText works without the totals. If reading them fails, the
            // count stays 0 and the badge is hidden.
            lastUnread_ = totals_->unread();
            emit badgeChanged();
        });
        lastUnread_ = totals_->unread();
    } catch (const std::exception& e) {
        // No conversation store: no badge, the tabs still work.
        logEvent(u"[首页]", QStringLiteral("未读数不可用：") + QString::fromUtf8(e.what()));
    }
    // Bindings may have read the fallbacks before this point; the four signals make them read
    // again.
    emit tabsChanged();
    emit currentIndexChanged();
    emit badgeChanged();
    emit sessionChanged();
}

QVariantList HomeShellModel::tabs() const
{
    QVariantList out;
    // No tabs until the texts are loaded. The revision handler in attach emits tabsChanged, which
    // makes bindings ask again.
    if (!i18n_ || !i18n_->isLoaded())
        return out;
    for (const ShellTabSpec& tab : buildShellTabs(i18n_->translator())) {
        out.append(QVariantMap{{QStringLiteral("key"), tab.key},
                               {QStringLiteral("title"), tab.title},
                               {QStringLiteral("buttonText"), tab.buttonText()},
                               {QStringLiteral("icon"), QStringLiteral("qrc:/") + tab.iconAsset()},
                               {QStringLiteral("activeIcon"),
                                QStringLiteral("qrc:/") + tab.activeIconAsset()},
                               {QStringLiteral("showsSearch"), tab.showsSearch},
                               {QStringLiteral("showsAddMenu"), tab.showsAddMenu}});
    }
    return out;
}

int HomeShellModel::currentIndex() const
{
    return tabIndex_ ? clampTabIndex(tabIndex_->index()) : 0;
}

void HomeShellModel::setCurrentIndex(int index)
{
    // Nothing is emitted here: the change comes back from HomeTabIndex through the connection in
    // attach, and only if the clamped index differs.
    if (tabIndex_)
        tabIndex_->setIndex(index);
}

QString HomeShellModel::currentKey() const
{
    return tabKeyAt(currentIndex());
}

QString HomeShellModel::badgeText() const
{
    return unreadBadgeText(lastUnread_);
}

QString HomeShellModel::avatarUrl() const
{
    if (!session_ || !session_->state().user)
        return {};
    return session_->state().user->avatar;
}

bool HomeShellModel::circleAvatar() const
{
    return session_ && session_->state().setting.circleAvatar;
}

QVariantList HomeShellModel::addMenuRows(const QString& listKey) const
{
    QVariantList out;
    if (!container_)
        return out;
    const SessionState& state = session_->state();
    // Any key other than "contacts" gets the message list's actions.
    const auto actions = listKey == u"contacts" ? contactsAddActions() : messageAddActions();
    const auto rows = shellAddMenuRows(actions, state.config.sysInfo.runMode,
                                       state.config.chatInfo.groupChat,
                                       container_->read(desktopFeaturesProvider));
    // The name is what chooseAction takes back, so it is never translated. The label stays empty
    // while the texts are not loaded.
    for (ShellAddAction a : rows) {
        out.append(QVariantMap{
            {QStringLiteral("name"), shellAddActionName(a)},
            {QStringLiteral("label"),
             i18n_ && i18n_->isLoaded() ? i18n_->t(shellAddActionLabelKey(a)) : QString()},
            {QStringLiteral("icon"), shellAddActionIcon(a)}});
    }
    return out;
}

void HomeShellModel::chooseAction(const QString& name)
{
    const auto action = actionNamed(name);
    if (!action || !container_)
        return;
    // Refresh has an empty location, so it must be handled before the push below.
    if (*action == ShellAddAction::refresh) {
        spawn(refreshList(), QStringLiteral("[首页] 刷新会话列表"));
        return;
    }
    // The menu already hides scan with desktop features, but QML can call this method with any
    // name, so the rule is applied here again.
    if (*action == ShellAddAction::scan && container_->read(desktopFeaturesProvider))
        return;
    container_->read(appRouterProvider).push(shellAddActionLocation(*action));
}

void HomeShellModel::openAddMenu(QQuickItem* anchor, const QString& listKey)
{
    if (!container_ || !anchor || !i18n_)
        return;
    // One presenter is made at the first opening and reused while it lives; the QPointer turns
    // null if its owner deletes it, and the next opening makes another.
    if (!menus_) {
        // Owned by the engine when there is one, so a menu still open when
        // the shell goes answers into a presenter that exists.
        QObject* owner = qmlEngine(this) ? static_cast<QObject*>(qmlEngine(this)) : this;
        menus_ = new OverlayPresenter(*i18n_, container_->read(schedulerProvider), owner);
        menus_->setDesktopFeatures(container_->read(desktopFeaturesProvider));
    }
    // The rows are worked out at the press, so a session change while the menu is open does not
    // alter it.
    spawn(runAddMenu(anchor, addMenuRows(listKey)), QStringLiteral("[首页] \"+\" 菜单"));
}

// The arguments are taken by value because the coroutine outlives the call that started it. An
// anchor deleted meanwhile reads as null instead of dangling.
QCoro::Task<> HomeShellModel::runAddMenu(QPointer<QQuickItem> anchor, QVariantList rows)
{
    OwnerGuard guard(this);
    QList<AppMenuItem<QString>> items;
    for (const QVariant& row : std::as_const(rows)) {
        const QVariantMap map = row.toMap();
        // Each item pairs the action name, which comes back as the choice, with the text shown:
        // icon, two spaces, label.
        items.append({map.value(QStringLiteral("name")).toString(),
                      map.value(QStringLiteral("icon")).toString() + QStringLiteral("  ")
                          + map.value(QStringLiteral("label")).toString()});
    }
    QPointer<OverlayPresenter> menus = menus_;
    if (!anchor || !anchor->window() || !menus)
        co_return;
    const MenuPosition below = appMenuPosition(anchor, anchor);
    const std::optional<QString> chosen = co_await guard(
        menus->showAppContextMenu<QString>(anchor, QPointF(below.left, below.top), items));
    if (chosen)
        chooseAction(*chosen);
}

QCoro::Task<> HomeShellModel::refreshList()
{
    OwnerGuard guard(this);
    co_await guard(container_->read(conversationRepositoryProvider).syncFromServer());
}

QString HomeShellModel::searchLocation(const QString& tabKey) const
{
    return searchLocationForTab(tabKey);
}

void HomeShellModel::firstFrameShown()
{
    // The container is tested first, so a call before attach does not use up the single run. The
    // exchange then tests and sets the flag in one step.
    if (!container_ || std::exchange(startupRan_, true))
        return;
    spawn(runStartupTasks(), QStringLiteral("[首页] 首帧之后的启动任务"));
}

QCoro::Task<> HomeShellModel::runStartupTasks()
{
    OwnerGuard guard(this);
    WindowContainer& c = *container_;
    WindowContext* context = c.context();
    WindowHub* hub = context ? context->hub() : nullptr;
    // Without a hub there is nothing to claim and the check runs. With one, it runs only where the
    // claim succeeds, while the permission prompt below does not depend on the claim.
    if (!hub || hub->claimOnce(QStringLiteral("startupUpdateCheck"))) {
        try {
            co_await guard(c.read(startupUpdateCheckProvider).run());
        } catch (const OwnerGone&) {
            // Caught ahead of the general handler, so a gone owner ends the task and is not logged
            // as a failed update check.
            throw;
        } catch (const std::exception& e) {
            logEvent(u"[首页]", QStringLiteral("启动时检查更新失败：") + QString::fromUtf8(e.what()));
        }
    }
    // This point is also reached when the update check was skipped or failed, so the owner is
    // checked again before the prompt starts.
    guard.check();
    co_await guard(runFirstLaunchPermissionPrompt(c));
}

} // namespace tessaro
