/*
 * Collects what the sign-in screens need from their window and runs the start-up they share. When
 * QML completes a model, componentComplete finds the window and hands its services to setServices,
 * which stores them, lets the subclass attach and then raises the revision so translated texts are
 * read again. The services are plain pointers and the functions capture such pointers too, so what
 * they point to has to outlive their use.
 */
#include "features/login/sign_in_services.h"

#include "core/config/app_config.h"
#include "core/config/service_settings.h"
#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_controller.h"
#include "core/net/api_exception.h"
#include "core/net/geo_ip_service.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/credential_store.h"
#include "core/store/saved_accounts_store.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/ui/overlay_presenter.h"
#include "core/util/app_paths.h"
#include "core/util/log.h"
#include "data/api/chat_api.h"
#include "domain/session/session_service.h"
#include "features/login/qr_login_session.h"

#include <QQmlEngine>
#include <QRandomGenerator>

namespace tessaro {

SignInServices SignInServices::from(WindowContainer& c)
{
    SignInServices s;
    s.session = &c.read(sessionServiceProvider);
    s.sessionStore = &c.read(sessionStoreProvider);
    s.credentials = &c.read(credentialStoreProvider);
    s.savedAccounts = &c.read(savedAccountsStoreProvider);
    s.notices = &c.read(noticeBusProvider);
    s.i18n = &c.read(appI18nProvider);
    s.router = &c.read(appRouterProvider);
    s.scheduler = &c.read(schedulerProvider);
    s.clock = &c.read(clockProvider);
    s.locale = &c.read(localeProvider);
    s.desktopFeatures = c.read(desktopFeaturesProvider);
    s.demoPassword = ServiceSettings::load(c.read(appPathsProvider).settingsFile()).demoPassword;
    // The upper bound is excluded, so 18 is the largest draw.
    s.demoOffset = [] { return int(QRandomGenerator::global()->bounded(19)); };
    // Read on first use: the lookup service is made only when asked.
    WindowContainer* container = &c;
    s.countryCode = [container] { return container->read(geoIpProvider).countryCode(); };
    // Taken into locals so that the functions below capture the pointers themselves and not s, a
    // local of this call.
    SessionService* session = s.session;
    Scheduler* scheduler = s.scheduler;
    const Clock* clock = s.clock;
    // Read once here, so QR sessions made from this set share one address even if the
    // configuration changes later.
    const QString wss = c.read(appConfigProvider).wssUrl();
    s.makeQrSession = [session, scheduler, clock, wss] {
        return std::make_unique<QrLoginSession>(
            wss, *scheduler, *clock, [session](QJsonObject data) -> QCoro::Task<> {
                co_await session->applyQrLogin(std::move(data));
            });
    };
    ChatApi* chat = &c.read(chatApiProvider);
    s.confirmQrLogin = [chat](QString token) {
        return chat->tokenLoginMessage(QJsonObject{{QStringLiteral("token"), token}});
    };
    return s;
}

SignInModel::SignInModel(QObject* parent) : QObject(parent) {}

void SignInModel::setBusy(bool on)
{
    if (busy_ == on)
        return;
    busy_ = on;
    emit busyChanged();
}

void SignInModel::setServices(SignInServices services)
{
    services_ = std::move(services);
    if (services_.i18n) {
        // Bindings watch the model's revision, not the translations, so each change there has to
        // be counted and announced here.
        connect(services_.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit revisionChanged();
        });
    }
    // services_ must be stored before this call, as attach overrides read it.
    attach();
    // Texts bound before the services were known read their keys again.
    ++revision_;
    emit revisionChanged();
}

void SignInModel::componentComplete()
{
    // Services given before completion win; going on would replace them with the window's and
    // attach a second time.
    if (attached())
        return;
    auto* context = WindowContext::of(qmlEngine(this));
    // Outside a window the model stays unattached, and requestCode then sends nothing.
    if (!context)
        return;
    setServices(SignInServices::from(context->container()));
}

QString SignInModel::tr(const QString& key) const
{
    // Until the translations are loaded the key itself is the text.
    return services_.i18n && services_.i18n->isLoaded() ? services_.i18n->t(key) : key;
}

QObject* SignInModel::overlays()
{
    // The presenter is made once, with the model as its parent, and so is destroyed with it. While
    // either service is absent the result is null and the next call tries again.
    if (!overlays_ && services_.i18n && services_.scheduler) {
        auto* presenter = new OverlayPresenter(*services_.i18n, *services_.scheduler, this);
        presenter->setDesktopFeatures(services_.desktopFeatures);
        overlays_ = presenter;
    }
    return overlays_;
}

QCoro::Task<> SignInModel::requestCode(QString account, int type, QString tag)
{
    account = account.trimmed();
    if (account.isEmpty()) {
        toastKey(QStringLiteral("user.inputAccount"));
        co_return;
    }
    if (!attached())
        co_return;
    try {
        // Past this await only the coroutine's own copies are used, so a model destroyed meanwhile
        // is not touched. Exceptions other than ApiException pass on to the caller.
        co_await services_.session->sendCode(account, type);
    } catch (const ApiException& e) {
        logEvent(tag, QStringLiteral("发送验证码失败：") + e.message());
    }
}

void SignInModel::toastKey(const QString& key) const
{
    toastText(t(key));
}

void SignInModel::toastText(const QString& text) const
{
    if (services_.notices)
        services_.notices->toast(text);
}

} // namespace tessaro
