/*
 * Switches the desktop sign-in between a QR session and the password form. attach and backToQr
 * open a session, whose state feeds phase, qrUrl and failureText and is announced through changed.
 * openPasswordLogin first looks up the country and leaves QR mode, dropping the session, only if
 * password sign-in is allowed there; otherwise it raises an alert and the QR session goes on.
 */
#include "features/login/desktop_login_view_model.h"

#include "core/router/app_router.h"

#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "features/login/qr_login_session.h"

#include <QPointer>

#include <optional>

namespace tessaro {

namespace {
constexpr QStringView kDesktopLoginTag = u"[登录]";
} // namespace

DesktopLoginViewModel::DesktopLoginViewModel(QObject* parent) : SignInModel(parent) {}

DesktopLoginViewModel::~DesktopLoginViewModel() = default;

bool DesktopLoginViewModel::passwordLoginAllowedIn(const std::optional<QString>& country)
{
    // An unknown country counts as not allowed; "us" and "US" both pass.
    return country && country->toUpper() == u"US";
}

void DesktopLoginViewModel::attach()
{
    if (qrMode_)
        startQrSession();
}

void DesktopLoginViewModel::startQrSession()
{
    if (!services_.makeQrSession)
        return;
    session_ = services_.makeQrSession();
    if (!session_)
        return;
    // Both signals are connected before start(), so a change sent during the start is not missed.
    connect(session_.get(), &QrLoginSession::stateChanged, this, &DesktopLoginViewModel::changed);
    connect(session_.get(), &QrLoginSession::signedIn, this, [this] {
        // Only adding an account navigates from here; for any other sign-in this handler does
        // nothing.
        if (addAccount_ && services_.router)
            services_.router->go(QStringLiteral("/"));
    });
    session_->start();
    emit changed();
}

void DesktopLoginViewModel::setAddAccount(bool on)
{
    if (addAccount_ == on)
        return;
    addAccount_ = on;
    emit changed();
}

QString DesktopLoginViewModel::phase() const
{
    // Before a session exists, or when none could be made, the page shows the connecting state.
    if (!session_)
        return QStringLiteral("connecting");
    switch (session_->state().phase) {
    case QrLoginPhase::connecting:
        return QStringLiteral("connecting");
    case QrLoginPhase::waiting:
        return QStringLiteral("waiting");
    case QrLoginPhase::confirmed:
        return QStringLiteral("confirmed");
    case QrLoginPhase::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("connecting");
}

QString DesktopLoginViewModel::qrUrl() const
{
    return session_ ? session_->state().qrUrl : QString();
}

QString DesktopLoginViewModel::failureText() const
{
    const QString message = session_ ? session_->state().message : QString();
    return message.isEmpty() ? t(QStringLiteral("desktop.qrFailed")) : message;
}

void DesktopLoginViewModel::openPasswordLogin()
{
    spawn(openPasswordLoginTask(), kDesktopLoginTag.toString());
}

QCoro::Task<> DesktopLoginViewModel::openPasswordLoginTask()
{
    // A second press during the lookup, or one made when the password form is already open, ends
    // here.
    if (checking_ || !qrMode_)
        co_return;
    // Every way out frees the link, a reply that went without an answer too.
    std::optional<BusyFlag> busy(std::in_place, this, checking_, [this] { emit changed(); });
    // The lookup is awaited without an OwnerGuard, so the model may be deleted meanwhile; self is
    // tested before the members are used again.
    QPointer<DesktopLoginViewModel> self(this);
    std::optional<QString> country;
    try {
        if (services_.countryCode)
            country = co_await services_.countryCode();
    } catch (const OwnerGone&) {
        co_return;
    } catch (const std::exception& e) {
        // A failed lookup leaves country empty, which leads to the refusal below and not to the
        // password form.
        logEvent(kDesktopLoginTag, QStringLiteral("查出口 IP 归属地失败：") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // Released before the outcome is announced, so handlers of the signals below find checking_
    // off.
    busy.reset();
    if (passwordLoginAllowedIn(country)) {
        // Mode and session both change before the signal, so bindings do not see the password form
        // with a QR session still attached.
        qrMode_ = false;
        session_.reset();
        emit changed();
        co_return;
    }
    logEvent(kDesktopLoginTag, QStringLiteral("当前位置（") + country.value_or(QStringLiteral("未知")) +
                       QStringLiteral("）不支持密码登陆"));
    emit alertRequested(t(QStringLiteral("user.passloginUnsupported")));
}

void DesktopLoginViewModel::backToQr()
{
    if (qrMode_)
        return;
    qrMode_ = true;
    // Leaving QR mode dropped the old session, so a new one is made. It may return early without a
    // signal, which is why changed is emitted below as well.
    startQrSession();
    emit changed();
}

void DesktopLoginViewModel::refreshQr()
{
    // The same session object restarts, so its connections stay in place.
    if (session_)
        session_->restart();
}

} // namespace tessaro
