/*
 * Confirms a desktop's login code from the phone and then closes its page. shown() leaves at once
 * without a token; otherwise login() posts the token through confirm_, shows the answer and leaves
 * after a short wait. busy_ and done_ allow one confirmation at a time and none after success, and
 * left_ allows one pop.
 */
#include "features/login/qr_confirm_view_model.h"

#include "core/net/api_exception.h"
#include "core/router/app_router.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/spawn.h"

#include <QPointer>

namespace tessaro {

namespace {
constexpr QStringView kQrConfirmTag = u"[扫码登录]";
} // namespace

QrConfirmViewModel::QrConfirmViewModel(QObject* parent) : SignInModel(parent) {}

void QrConfirmViewModel::attach()
{
    // A function given through setConfirm() before attaching is kept.
    if (!confirm_)
        confirm_ = services_.confirmQrLogin;
    emit changed();
}

void QrConfirmViewModel::setToken(const QString& token)
{
    if (token == token_)
        return;
    token_ = token;
    emit changed();
}

void QrConfirmViewModel::shown()
{
    if (token_.isEmpty())
        leave();
}

void QrConfirmViewModel::leave()
{
    // The user may cancel during the wait after success, and the waiting task then calls this too.
    // A second pop would close the page beneath.
    if (left_ || !services_.router)
        return;
    left_ = true;
    services_.router->pop();
}

void QrConfirmViewModel::cancel()
{
    leave();
}

void QrConfirmViewModel::login()
{
    if (busy_ || done_)
        return;
    spawn(loginTask(), kQrConfirmTag.toString());
}

QCoro::Task<> QrConfirmViewModel::loginTask()
{
    if (busy_ || done_ || !confirm_ || token_.isEmpty())
        co_return;
    setBusy(true);
    QPointer<QrConfirmViewModel> self(this);
    QString message;
    try {
        message = co_await confirm_(token_);
    } catch (const ApiException& e) {
        logEvent(kQrConfirmTag, QStringLiteral("确认失败：") + e.message());
        // A failure leaves done_ false, so the user can try again with the same token.
        if (self) {
            setBusy(false);
            toastText(e.message());
        }
        co_return;
    } catch (...) {
        if (self)
            setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    // Set before busy_ is released, so there is no moment in which login() would accept a second
    // confirmation.
    done_ = true;
    setBusy(false);
    emit changed();
    toastText(message.isEmpty() ? t(QStringLiteral("user.qrLoginOk")) : message);
    co_await sleep(*services_.scheduler, kCloseAfterMs);
    // The page may have been closed and destroyed during the wait.
    if (self)
        leave();
}

} // namespace tessaro
