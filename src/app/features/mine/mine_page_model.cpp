/*
 * Reads the user's card from the session on each call and caches nothing, so QML sees new values
 * when the base class emits changed(). Before attach(), or with no user, texts are empty and
 * verified is false.
 */
#include "features/mine/mine_page_model.h"

#include "core/store/session_store.h"

namespace tessaro {

MinePageModel::MinePageModel(QObject* parent) : MineScreenModel(parent) {}

QString MinePageModel::name() const
{
    return session_ && session_->state().user ? session_->state().user->name() : QString();
}

QString MinePageModel::idLine() const
{
    if (!session_ || !session_->state().user || session_->state().user->account.isEmpty())
        return {};
    return t(QStringLiteral("user.velicId")) + QStringLiteral("：") + session_->state().user->account;
}

QString MinePageModel::avatarUrl() const
{
    return session_ && session_->state().user ? session_->state().user->avatar : QString();
}

bool MinePageModel::circleAvatar() const
{
    // A setting rather than a user field, so no user is needed.
    return session_ && session_->state().setting.circleAvatar;
}

bool MinePageModel::verified() const
{
    return session_ && session_->state().user && session_->state().user->isAuth == 1;
}

} // namespace tessaro
