/*
 * Backs the settings hub: attached() ties the installed version to the page, and confirmLogout()
 * starts a coroutine that asks, signs out and then navigates. Before attached() runs, version_ is
 * null and versionText() uses its fallback name. The confirming_ flag keeps a second sign-out
 * dialog from opening while the first waits for its answer.
 */
#include "features/settings/setting_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/app_version_info_value.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/ui/dialog_presenter.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/session/session_service.h"

#include <QPointer>
#include <algorithm>

namespace tessaro {

SettingPageModel::SettingPageModel(QObject* parent) : MineScreenModel(parent) {}

void SettingPageModel::attached()
{
    // The version can arrive after the page opens; forwarding its signal as the page's own changed
    // makes bindings read versionText() again.
    version_ = &container_->read(appVersionInfoProvider);
    connect(version_, &AppVersionInfoValue::changed, this, &MineScreenModel::changed);
}

void SettingPageModel::selectCategory(int index)
{
    if (index == selectedCategory_)
        return;
    selectedCategory_ = index;
    emit selectedCategoryChanged();
}

QString SettingPageModel::versionText() const
{
    const QString name = version_ && version_->current() ? version_->current()->name
                                                         : QStringLiteral("1.0.0");
    if (!i18n_ || !i18n_->isLoaded())
        return name;
    return i18n_->t(QStringLiteral("common.version"), {{QStringLiteral("version"), name}});
}

double SettingPageModel::categoryWidth(double available)
{
    // Of 400 the column takes 128; 200 would give 64 and is raised to 96, while 600 would give 192
    // and is cut to 176.
    return std::clamp(available * 0.32, 96.0, 176.0);
}

void SettingPageModel::back()
{
    if (!router_)
        return;
    if (router_->canPop())
        router_->pop();
    else
        router_->go(QStringLiteral("/"));
}

void SettingPageModel::confirmLogout()
{
    spawn(runLogoutConfirmation(), QStringLiteral("[设置] 退出登录"));
}

QCoro::Task<> SettingPageModel::runLogoutConfirmation()
{
    DialogPresenter* dialogs = this->dialogs();
    if (!dialogs || confirming_ || !container_)
        co_return;
    confirming_ = true;
    OwnerGuard guard(this);
    ConfirmOptions options;
    options.confirmLabel = t(QStringLiteral("user.exit"));
    bool confirmed = false;
    try {
        confirmed = co_await guard(dialogs->showVelicConfirm(t(QStringLiteral("user.exitLoginTip")),
                                                             options));
    } catch (...) {
        // The wait can also end because the page is gone, so the flag is only cleared on a live
        // page.
        if (guard.alive())
            confirming_ = false;
        throw;
    }
    confirming_ = false;
    if (!confirmed)
        co_return;
    // The sign-out is the window's work: it ends even when the page goes
    // meanwhile; only the navigation belongs to the page.
    AppRouter* router = router_;
    // The router was copied to a local because router_ goes with the page, which may be destroyed
    // during this wait.
    co_await container_->read(sessionServiceProvider).logout();
    if (guard.alive())
        router->go(QStringLiteral("/"));
}

} // namespace tessaro
