/*
 * Answers the security hub from the session's current user: with no session or no user the account
 * is empty and verified() is false, so openAccountChange() shows a toast instead of navigating.
 */
#include "features/settings/secure_page_model.h"

#include "core/store/session_store.h"

namespace tessaro {

SecurePageModel::SecurePageModel(QObject* parent) : MineScreenModel(parent) {}

QString SecurePageModel::account() const
{
    return session_ && session_->state().user ? session_->state().user->account : QString();
}

bool SecurePageModel::verified() const
{
    return session_ && session_->state().user && session_->state().user->isAuth != 0;
}

void SecurePageModel::openAccountChange()
{
    if (!verified()) {
        toast(t(QStringLiteral("user.beforeAuth")));
        return;
    }
    open(QStringLiteral("/mine/secure/account"));
}

} // namespace tessaro
