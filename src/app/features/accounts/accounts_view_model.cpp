/*
 * Keeps the saved accounts page in step with two stores and carries out its taps. A signal from
 * either store runs refresh(), which rebuilds the rows through readAccounts() and caches them in
 * accounts_, while the other properties are worked out on each read. Taps and confirmed deletes
 * start coroutines with spawn(). Those may outlive the model, so after each wait they check a
 * QPointer before touching a member. The outcome of a switch ends in navigation, a toast, the
 * login form or nothing.
 */
#include "features/accounts/accounts_view_model.h"

#include "core/router/app_router.h"
#include "core/store/saved_accounts_store.h"
#include "core/store/session_store.h"
#include "core/config/app_info.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/session/session_service.h"

#include <QPointer>
#include <QUrl>

namespace tessaro {

namespace {
constexpr QStringView kTag = u"[账号]";
} // namespace

AccountsViewModel::AccountsViewModel(QObject* parent) : SignInModel(parent) {}

void AccountsViewModel::attach()
{
    // Either store may be absent, and the page then works with what the other gives. The
    // connections report later changes, so the closing refresh() is what loads the first rows.
    if (services_.savedAccounts)
        connect(services_.savedAccounts, &SavedAccountsStore::changesChanged, this,
                &AccountsViewModel::refresh);
    if (services_.sessionStore)
        connect(services_.sessionStore, &SessionStore::stateChanged, this,
                &AccountsViewModel::refresh);
    refresh();
}

void AccountsViewModel::refresh()
{
    QVariantList next = readAccounts();
    // Rows are compared by value, so a store signal that alters none of them leaves the cards
    // alone. changed() goes out regardless, because addRowVisible, circleAvatar and siteName read
    // the stores directly and have no earlier value to compare with.
    if (next != accounts_) {
        accounts_ = std::move(next);
        emit accountsChanged();
    }
    emit changed();
}

QString AccountsViewModel::currentUserId() const
{
    if (!services_.sessionStore)
        return {};
    const auto& user = services_.sessionStore->state().user;
    // An empty string stands for nobody signed in, and callers rely on that.
    return user ? user->id : QString();
}

QVariantList AccountsViewModel::readAccounts() const
{
    QVariantList out;
    if (!services_.savedAccounts)
        return out;
    const QString current = currentUserId();
    const QList<SavedAccount> list = services_.savedAccounts->accounts();
    for (const SavedAccount& a : list) {
        // The check for an empty current id keeps a row from being marked current while nobody is
        // signed in. The token itself stays out of the map: QML learns just whether there is one.
        out.append(QVariantMap{{QStringLiteral("userId"), a.user.id},
                               {QStringLiteral("name"), a.name()},
                               {QStringLiteral("tessaroId"), a.tessaroId()},
                               {QStringLiteral("avatar"), a.user.avatar},
                               {QStringLiteral("current"), !current.isEmpty() && a.user.id == current},
                               {QStringLiteral("hasToken"), !a.authToken.isEmpty()}});
    }
    return out;
}

bool AccountsViewModel::addRowVisible() const
{
    return !services_.savedAccounts ||
           services_.savedAccounts->accounts().size() < SavedAccountsStore::maxAccounts;
}

bool AccountsViewModel::circleAvatar() const
{
    return services_.sessionStore && services_.sessionStore->state().setting.circleAvatar;
}

QString AccountsViewModel::siteName() const
{
    return AppInfo::siteName(
        services_.sessionStore ? services_.sessionStore->state().config.sysInfo.name : QString());
}

void AccountsViewModel::toggleManage()
{
    manageMode_ = !manageMode_;
    emit changed();
}

void AccountsViewModel::tapAccount(const QString& userId)
{
    spawn(tapAccountTask(userId), kTag.toString());
}

// The id is taken by value because the coroutine still needs it after the caller's reference may
// be gone.
QCoro::Task<> AccountsViewModel::tapAccountTask(QString userId)
{
    // A second tap during a switch, a tap in manage mode and a tap on the current account all do
    // nothing.
    if (switching_ || manageMode_ || !attached() || userId == currentUserId())
        co_return;
    const auto account = services_.savedAccounts->byId(userId);
    // A remembered account without a token goes straight to the form. An id the store does not
    // know goes on to switchAccount(), which reports its own result.
    if (account && account->authToken.isEmpty()) {
        openLoginForm(userId);
        co_return;
    }
    switching_ = true;
    emit changed();
    QPointer<AccountsViewModel> self(this);
    // Stays empty when the switch throws a std::exception: switching_ is still cleared below, but
    // no result is applied.
    std::optional<AccountSwitchResult> result;
    try {
        result = co_await services_.session->switchAccount(userId);
    } catch (const std::exception& e) {
        // The overlay never stays: the failure is one line.
        logEvent(kTag, QStringLiteral("切换账号失败：") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    switching_ = false;
    emit changed();
    if (result)
        applyResult(*result, userId);
}

void AccountsViewModel::applyResult(AccountSwitchResult result, const QString& userId)
{
    switch (result) {
    case AccountSwitchResult::switched:
        if (services_.router)
            services_.router->go(QStringLiteral("/"));
        break;
    case AccountSwitchResult::alreadyActive:
        break;
    case AccountSwitchResult::unknown:
        toastKey(QStringLiteral("user.deleteAccountTip"));
        break;
    case AccountSwitchResult::needsLogin:
        openLoginForm(userId);
        break;
    }
}

void AccountsViewModel::openLoginForm(const QString& userId)
{
    if (!services_.router || !services_.savedAccounts)
        return;
    const auto account = services_.savedAccounts->byId(userId);
    // The form is given the tessaroId, or the raw id when the account is no longer saved. Encoding
    // keeps the name inside its query value: "a&b" becomes "a%26b".
    const QString name = account ? account->tessaroId() : userId;
    services_.router->push(QStringLiteral("/mine/accounts/add?account=") +
                           QString::fromLatin1(QUrl::toPercentEncoding(name)));
}

QVariantMap AccountsViewModel::deletePrompt(const QString& userId) const
{
    // deleteTask() makes the same comparison, so the wording about signing out goes with the
    // logout branch there.
    const bool current = userId == currentUserId();
    return {{QStringLiteral("message"),
             t(current ? QStringLiteral("user.exitLoginTip") : QStringLiteral("user.deleteAccountTip"))},
            {QStringLiteral("confirmLabel"),
             t(current ? QStringLiteral("user.exit") : QStringLiteral("common.ok"))}};
}

void AccountsViewModel::deleteConfirmed(const QString& userId)
{
    spawn(deleteTask(userId), kTag.toString());
}

QCoro::Task<> AccountsViewModel::deleteTask(QString userId)
{
    if (!attached())
        co_return;
    QPointer<AccountsViewModel> self(this);
    if (userId == currentUserId()) {
        // Taken before the wait, so the navigation afterwards does not read services_ again.
        AppRouter* router = services_.router;
        co_await services_.session->logout();
        if (self && router)
            router->go(QStringLiteral("/"));
        co_return;
    }
    co_await services_.savedAccounts->remove(userId);
    if (!self)
        co_return;
    // With no rows left there is nothing to manage. The mode is reset before refresh(), whose
    // changed() then announces both.
    if (services_.savedAccounts->isEmpty())
        manageMode_ = false;
    refresh();
}

void AccountsViewModel::addChosen(const QString& choice)
{
    if (!services_.router)
        return;
    // Where the register entry is hidden, "register" fails this test and the next one, so nothing
    // opens.
    if (choice == u"register" && registerEntryVisible())
        services_.router->push(QStringLiteral("/mine/accounts/add/register"));
    else if (choice == u"login")
        services_.router->push(QStringLiteral("/mine/accounts/add"));
}

} // namespace tessaro
