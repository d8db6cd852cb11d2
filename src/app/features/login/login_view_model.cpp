/*
 * Holds the state of the sign-in form and drives the sign-in from it. attach() fills the fields
 * from three sources in a fixed order: the remembered sign-in, the route's account, then the demo
 * account. Edits come in through the setters, and loginTask() checks them, stores or drops the
 * remembered sign-in and calls the session service. fieldsChanged covers the three texts,
 * formChanged the modes, flags and titles. The busy flag keeps a second sign-in from starting
 * while one runs.
 */
#include "features/login/login_view_model.h"

#include "core/config/app_info.h"
#include "core/net/api_exception.h"
#include "core/router/app_router.h"
#include "core/store/credential_store.h"
#include "core/store/session_store.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/session/session_service.h"

#include <QPointer>

namespace tessaro {

namespace {

constexpr QStringView kLoginTag = u"[登录]";

} // namespace

LoginViewModel::LoginViewModel(QObject* parent) : SignInModel(parent) {}

void LoginViewModel::setAddAccount(bool on)
{
    if (addAccount_ == on)
        return;
    addAccount_ = on;
    emit formChanged();
}

void LoginViewModel::setRouteAccount(const QString& account)
{
    if (routeAccount_ == account)
        return;
    routeAccount_ = account;
    emit formChanged();
}

void LoginViewModel::setAccount(const QString& text)
{
    // The signal goes out only when assignField reports a change, which keeps a view that binds
    // the text and hands edits back from looping.
    if (assignField(account_, text, kFieldLimit))
        emit fieldsChanged();
}

void LoginViewModel::setPassword(const QString& text)
{
    if (assignField(password_, text, kFieldLimit))
        emit fieldsChanged();
}

void LoginViewModel::setCode(const QString& text)
{
    if (assignField(code_, text, kCodeLimit))
        emit fieldsChanged();
}

void LoginViewModel::attach()
{
    // The order matters: the route's account must be able to replace the remembered one, and the
    // demo account may fill the field only if both left it empty.
    restoreRememberedAccount();
    prefillFromRoute();
    if (services_.sessionStore) {
        maybePrefillDemoAccount(services_.sessionStore->state().config);
        connect(services_.sessionStore, &SessionStore::stateChanged, this,
                [this](const SessionState& before, const SessionState& now) {
                    // The config may arrive or change after the page opened, so the demo prefill
                    // gets another chance then.
                    if (!(before.config == now.config))
                        maybePrefillDemoAccount(now.config);
                    // Title, footer, register link and demo hint are computed from the session
                    // state, so each state change has to refresh them.
                    emit formChanged();
                });
    }
    emit formChanged();
    emit fieldsChanged();
}

bool LoginViewModel::demoHintVisible() const
{
    return services_.sessionStore && services_.sessionStore->state().config.demoMode &&
           !addAccount_;
}

bool LoginViewModel::registerVisible() const
{
    return services_.sessionStore && !services_.desktopFeatures &&
           services_.sessionStore->state().config.sysInfo.regType == 1;
}

QString LoginViewModel::title() const
{
    return AppInfo::siteName(services_.sessionStore ? services_.sessionStore->state().config.sysInfo.name
                                                    : QString());
}

QString LoginViewModel::subtitleKey() const
{
    return addAccount_ ? QStringLiteral("user.loginOtherAccount")
                       : QStringLiteral("user.loginIntro");
}

QString LoginViewModel::demoAccount(int offset)
{
    // An offset outside 0 to 18 is clamped: 25 counts as 18 and gives 13800000020, -3 counts as 0
    // and gives the base number itself.
    return QString::number(kDemoAccountBase + qBound(0, offset, 18));
}

void LoginViewModel::restoreRememberedAccount()
{
    if (!services_.credentials)
        return;
    std::optional<QJsonObject> saved;
    try {
        // An unreadable store must not stop the form from opening: the error is logged and the
        // fields stay as they were.
        saved = services_.credentials->getJson(kRememberedKey);
    } catch (const std::exception& e) {
        logEvent(kLoginTag, QStringLiteral("读不出记住的账号：") + QString::fromUtf8(e.what()));
        return;
    }
    if (!saved)
        return;
    // Stored texts pass the same limits as typed ones, 32 characters for account and password and
    // 6 for the code.
    account_ = clippedText(asText(saved->value(u"account")), kFieldLimit);
    password_ = clippedText(asText(saved->value(u"password")), kFieldLimit);
    code_ = clippedText(asText(saved->value(u"code")), kCodeLimit);
    rememberMe_ = asBool(saved->value(u"rememberMe"));
    // A restored sign-in opens in password mode, even if a code was saved with it.
    codeMode_ = false;
}

void LoginViewModel::prefillFromRoute()
{
    const QString wanted = clippedText(routeAccount_.trimmed(), kFieldLimit);
    // When the route names the account already restored, its password is kept. A different account
    // clears password and code, since those belong to the remembered one.
    if (wanted.isEmpty() || wanted == account_)
        return;
    account_ = wanted;
    password_.clear();
    code_.clear();
}

void LoginViewModel::maybePrefillDemoAccount(const GlobalConfig& config)
{
    if (!config.demoMode || demoPrefillDone_)
        return;
    // Marked as done before the account is checked, so the one chance is used up even when a
    // filled account prevents the prefill. Otherwise a later config change could refill a field
    // the user has emptied.
    demoPrefillDone_ = true;
    if (!account_.isEmpty())
        return;
    account_ = demoAccount(services_.demoOffset ? services_.demoOffset() : 0);
    password_ = clippedText(services_.demoPassword, kFieldLimit);
    emit fieldsChanged();
}

void LoginViewModel::toggleRemember()
{
    rememberMe_ = !rememberMe_;
    emit formChanged();
}

// The password is replaced on each call with true, also when code mode is already on. Going back
// changes only the mode, so the field then still holds what code mode put there.
void LoginViewModel::toggleForget(bool toCodeMode)
{
    if (toCodeMode) {
        password_ = clippedText(services_.demoPassword, kFieldLimit);
        emit fieldsChanged();
    }
    if (codeMode_ != toCodeMode) {
        codeMode_ = toCodeMode;
        emit formChanged();
    }
}

void LoginViewModel::saveRememberedAccount()
{
    if (!services_.credentials)
        return;
    // Stays empty when "remember me" is off, and is passed on like that, so an earlier entry is
    // not simply left out of the call.
    std::optional<QJsonObject> value;
    if (rememberMe_) {
        value = QJsonObject{{QStringLiteral("account"), account_},
                            {QStringLiteral("password"), password_},
                            {QStringLiteral("code"), code_},
                            {QStringLiteral("rememberMe"), true}};
    }
    spawn(services_.credentials->setJson(kRememberedKey, value), kLoginTag.toString());
}

void LoginViewModel::sendCode()
{
    spawn(sendCodeTask(), kLoginTag.toString());
}

QCoro::Task<> LoginViewModel::sendCodeTask()
{
    return requestCode(account_, 1, kLoginTag.toString());
}

void LoginViewModel::login()
{
    if (busy_)
        return;
    spawn(loginTask(), kLoginTag.toString());
}

// Checks busy_ again although login() did, because the task can also be awaited directly. Blank
// input ends with a toast before anything is saved or sent.
QCoro::Task<> LoginViewModel::loginTask()
{
    if (busy_ || !attached())
        co_return;
    const QString account = account_.trimmed();
    if (account.isEmpty()) {
        toastKey(QStringLiteral("user.inputAccount"));
        co_return;
    }
    // A code of spaces counts as missing, whereas a password is tested and sent untrimmed because
    // spaces may be part of it.
    if (codeMode_ ? code_.trimmed().isEmpty() : password_.isEmpty()) {
        toastKey(codeMode_ ? QStringLiteral("user.inputCaptcha") : QStringLiteral("user.inputPass"));
        co_return;
    }
    // Saved before the request, so the stored entry follows the form even if the sign-in then
    // fails.
    saveRememberedAccount();
    setBusy(true);

    // The page can be destroyed while the sign-in is awaited. What is needed afterwards is copied
    // to locals first, and members are touched only after self is checked.
    QPointer<LoginViewModel> self(this);
    SessionService* session = services_.session;
    AppRouter* router = services_.router;
    const bool addAccount = addAccount_;
    const QString code = codeMode_ ? code_.trimmed() : QString();
    // In code mode the password field is passed over: the service gets the trimmed code with the
    // demo password. In password mode the code is empty, even if the field still holds one.
    const QString password = codeMode_ ? services_.demoPassword : password_;
    try {
        co_await session->login(account, code, password, rememberMe_);
        // Adding an account does not change "signed in", so no guard moves the page on; it has to
        // go home itself.
        if (self && addAccount && router)
            router->go(QStringLiteral("/"));
    } catch (const ApiException& e) {
        // An API failure ends here and falls through to the release of busy_. Other exceptions
        // release it too, then travel on to the caller.
        logEvent(kLoginTag, QStringLiteral("失败：") + e.message());
    } catch (...) {
        if (self)
            self->setBusy(false);
        throw;
    }
    if (self)
        self->setBusy(false);
}

void LoginViewModel::goBack()
{
    if (!services_.router)
        return;
    // With nothing to pop, for instance when the form is the first page, home is the way out.
    if (services_.router->canPop())
        services_.router->pop();
    else
        services_.router->go(QStringLiteral("/"));
}

void LoginViewModel::openRegister()
{
    if (!services_.router)
        return;
    // The add-account path makes the register page open with addAccount true, so the purpose
    // carries over.
    if (addAccount_)
        services_.router->push(QStringLiteral("/mine/accounts/add/register"));
    else
        services_.router->go(QStringLiteral("/login/register"));
}

} // namespace tessaro
