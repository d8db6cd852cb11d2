/*
 * Backs the registration form: setters store the input, submit checks and sends it, and the server
 * configuration decides the hint and whether a code is asked for. Requests run as spawned
 * coroutines, and busy_ is held from the passed checks until the request and the pause after it
 * are over. addAccount_ picks the login form that a success leads to, and the one goBack falls
 * back on.
 */
#include "features/login/register_view_model.h"

#include "core/config/app_info.h"
#include "core/net/api_exception.h"
#include "core/router/app_router.h"
#include "core/store/session_store.h"
#include "core/util/log.h"
#include "core/util/async.h"
#include "core/util/spawn.h"
#include "domain/session/session_service.h"

#include <QPointer>
#include <QUrl>

namespace tessaro {

namespace {

constexpr QStringView kRegisterTag = u"[注册]";

} // namespace

RegisterViewModel::RegisterViewModel(QObject* parent) : SignInModel(parent) {}

// Title, footer, hint and code row come from the session store's state, so its changes are passed
// on as changed. The last emit makes bindings read before the services arrived read again.
void RegisterViewModel::attach()
{
    if (services_.sessionStore)
        connect(services_.sessionStore, &SessionStore::stateChanged, this,
                &RegisterViewModel::changed);
    emit changed();
}

void RegisterViewModel::setAddAccount(bool on)
{
    if (addAccount_ == on)
        return;
    addAccount_ = on;
    emit changed();
}

// Works on single UTF-16 units and drops both range ends too: "ab中1" becomes "ab1". Ideographs
// outside the range stay.
QString RegisterViewModel::withoutIdeographs(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() < 0x4E00 || c.unicode() > 0x9FA5)
            out.append(c);
    return out;
}

void RegisterViewModel::setAccount(const QString& text)
{
    // Stripping comes before clipping so that removed characters use up none of the limit: 30
    // letters, 5 ideographs and 4 letters give 32 letters, where clipping first would leave 30.
    const QString next = clippedText(withoutIdeographs(text), kFieldLimit);
    // Always told: the view shows the cleaned text even when it equals ours.
    account_ = next;
    emit fieldsChanged();
}

void RegisterViewModel::setNickname(const QString& text)
{
    if (assignField(nickname_, text, kFieldLimit))
        emit fieldsChanged();
}

void RegisterViewModel::setPassword(const QString& text)
{
    if (assignField(password_, text, kFieldLimit))
        emit fieldsChanged();
}

void RegisterViewModel::setRepass(const QString& text)
{
    if (assignField(repass_, text, kFieldLimit))
        emit fieldsChanged();
}

void RegisterViewModel::setCode(const QString& text)
{
    if (assignField(code_, text, kCodeLimit))
        emit fieldsChanged();
}


qint64 RegisterViewModel::regAuth() const
{
    // Without a store this is 0, which hides the code row and gives the default hint.
    return services_.sessionStore ? services_.sessionStore->state().config.sysInfo.regAuth : 0;
}

QString RegisterViewModel::accountHintKey() const
{
    switch (regAuth()) {
    case 1:
        return QStringLiteral("user.inputPhone");
    case 2:
        return QStringLiteral("user.inputEmail");
    case 3:
        return QStringLiteral("user.inputEmailOrPhone");
    default:
        return QStringLiteral("user.inputAccountLimit");
    }
}

QString RegisterViewModel::title() const
{
    return AppInfo::siteName(
        services_.sessionStore ? services_.sessionStore->state().config.sysInfo.name : QString());
}

QString RegisterViewModel::footer() const
{
    return AppInfo::footer(title());
}

void RegisterViewModel::sendCode()
{
    spawn(sendCodeTask(), kRegisterTag.toString());
}

QCoro::Task<> RegisterViewModel::sendCodeTask()
{
    return requestCode(account_, 2, kRegisterTag.toString());
}

void RegisterViewModel::submit()
{
    if (busy_)
        return;
    spawn(submitTask(), kRegisterTag.toString());
}

QCoro::Task<> RegisterViewModel::submitTask()
{
    // submitTask can be called without submit, so busy_ is tested here as well; attached() guards
    // the session pointer used below.
    if (busy_ || !attached())
        co_return;
    const QString account = account_.trimmed();
    const QString nickname = nickname_.trimmed();
    QString failed;
    // The first failed check wins and only its toast shows. A password of 20 characters fits the
    // field's limit of 32 but is refused here, and passwords are compared and sent untrimmed.
    if (account.isEmpty())
        failed = QStringLiteral("user.inputAccount");
    else if (nickname.isEmpty())
        failed = QStringLiteral("user.inputNickname");
    else if (password_.isEmpty())
        failed = QStringLiteral("user.inputPass");
    else if (password_.size() < 6 || password_.size() > 16)
        failed = QStringLiteral("user.passLimit");
    else if (password_ != repass_)
        failed = QStringLiteral("user.samePass");
    if (!failed.isEmpty()) {
        toastKey(failed);
        co_return;
    }
    setBusy(true);
    // The model can be destroyed during either await, so self is tested after each one before a
    // member is touched.
    QPointer<RegisterViewModel> self(this);
    // A hidden code row sends an empty code, even if code_ still holds text.
    const QString code = codeRowVisible() ? code_.trimmed() : QString();
    try {
        co_await services_.session->registerAccount(account, code, password_, nickname, repass_);
        if (!self)
            co_return;
        toastKey(QStringLiteral("user.registerOk"));
        // busy_ stays on during the pause, so another submit does nothing.
        co_await sleep(*services_.scheduler, kPauseMs);
        if (!self)
            co_return;
        if (addAccount_)
            services_.router->replace(QStringLiteral("/mine/accounts/add?account=") +
                                      QString::fromLatin1(QUrl::toPercentEncoding(account)));
        else
            services_.router->go(QStringLiteral("/login"));
    } catch (const ApiException& e) {
        logEvent(kRegisterTag, QStringLiteral("失败：") + e.message());
    } catch (...) {
        // Other exceptions leave the coroutine here and skip the reset at the end; without this
        // one the form would refuse later submits.
        if (self)
            self->setBusy(false);
        throw;
    }
    if (self)
        self->setBusy(false);
}

void RegisterViewModel::goBack()
{
    if (!services_.router)
        return;
    // With no page to return to, the matching login form is opened instead.
    if (services_.router->canPop())
        services_.router->pop();
    else
        services_.router->go(addAccount_ ? QStringLiteral("/mine/accounts/add")
                                         : QStringLiteral("/login"));
}

} // namespace tessaro
