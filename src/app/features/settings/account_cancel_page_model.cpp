#include "features/settings/account_cancel_page_model.h"

#include "core/net/api_exception.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/store/session_store.h"
#include "core/ui/dialog_presenter.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/profile_repository.h"
#include "domain/session/session_end_steps.h"
#include "domain/session/session_service.h"

#include <QPointer>

namespace tessaro {
namespace {
const QString kAccountCancelTag = QStringLiteral("[注销账号]");
} // namespace

AccountCancelPageModel::AccountCancelPageModel(QObject* parent) : MineScreenModel(parent) {}

void AccountCancelPageModel::setPassword(const QString& password)
{
    if (password_ == password)
        return;
    password_ = password;
    emit passwordChanged();
}

void AccountCancelPageModel::submit()
{
    spawn(runSubmit(), kAccountCancelTag);
}

QCoro::Task<> AccountCancelPageModel::runSubmit()
{
    if (!isAttached() || submitting_)
        co_return;
    if (password_.isEmpty()) {
        toast(t(QStringLiteral("user.cancelPasswordHint")));
        co_return;
    }
    DialogPresenter* dialogs = this->dialogs();
    if (!dialogs)
        co_return;
    const QPointer<AccountCancelPageModel> self(this);
    ConfirmOptions options;
    options.confirmLabel = t(QStringLiteral("user.cancel"));
    options.danger = true;
    // Held from the question on: every way out, a failed sign-out after the
    // cancellation included, frees the button again.
    const BusyFlag busy(this, submitting_, [this] { emit submittingChanged(); });
    const bool confirmed =
        co_await dialogs->showVelicConfirm(t(QStringLiteral("user.cancelConfirm")), options);
    if (!self || !confirmed)
        co_return;
    // What outlives the page: the window's repository, session and router.
    ProfileRepository& profiles = container_->read(profileRepositoryProvider);
    SessionService& sessions = container_->read(sessionServiceProvider);
    SessionEndSteps& endSteps = container_->read(sessionEndStepsProvider);
    AppRouter* router = router_;
    const QString cancelled = t(QStringLiteral("user.cancelled"));
    const QString password = password_;
    QString message;
    // A running group call says goodbye while the account still holds: its
    // leave and record would be refused once the account is gone. A refused
    // cancellation leaves the session going on.
    const SessionEndScope ending(endSteps, container_->read(sessionStoreProvider));
    co_await endSteps.run();
    try {
        message = co_await profiles.cancelAccount(password);
    } catch (const OwnerGone&) {
        throw;
    } catch (const ApiException& e) {
        logEvent(kAccountCancelTag, QStringLiteral("失败：") + e.message());
        if (self)
            self->toast(e.message());
        co_return;
    }
    if (self)
        self->toast(message.isEmpty() ? cancelled : message);
    co_await sessions.logout();
    if (self)
        router->go(QStringLiteral("/"));
}

} // namespace tessaro
