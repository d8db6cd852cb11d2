/*
 * Handles a push that arrives while no window is in front. The entry brings up the runtime, then
 * wires the store and the translations into a handler as callbacks. Nothing is read from the store
 * at that point: the handler first runs the prepare callback, which opens it, and only then asks
 * for the user id.
 */
#include "domain/notify/push_background_entry.h"

#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_controller.h"
#include "core/store/credential_store.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "domain/notify/push_notification_handler.h"
#include "core/util/owner_guard.h"

#include <exception>

namespace tessaro {

QString myUserIdFromStore(const CredentialStore& store)
{
    if (!store.isInitialized())
        return {};
    try {
        const std::optional<QJsonObject> user = store.userInfo();
        return user ? asText(user->value(QStringLiteral("user_id"))) : QString();
    } catch (const std::exception&) {
        return {};
    }
}

FallbackTranslate translateFromI18n(const AppI18n& i18n)
{
    // Whether translations are loaded is asked at each call, so a function made before loading
    // uses them afterwards. It keeps a reference, so i18n must outlive it.
    return [&i18n](const QString& key, const QString& fallback) {
        if (i18n.isLoaded())
            return i18n.t(key);
        return fallback.isEmpty() ? key : fallback;
    };
}

QCoro::Task<> preparePushTranslations(CredentialStore& store, AppI18n& i18n)
{
    // The store has to be open before its language is read below.
    co_await store.init();
    const std::optional<QString> language = store.language();
    i18n.load(language ? *language
                       : LocaleController::systemLocaleCode(LocaleController::PreferredLocales(
                             &LocaleController::systemPreferredLocales)));
}

QCoro::Task<> firebaseMessagingBackgroundHandler(RemoteMessage message,
                                                 PushBackgroundRuntime& runtime)
{
    runtime.ensurePluginsRegistered();
    if (!runtime.messagingReady()) {
        try {
            co_await runtime.initializeMessaging();
        } catch (const OwnerGone&) {
            // OwnerGone is passed on to the caller instead of being logged as a failed start-up.
            throw;
        } catch (const std::exception& e) {
            logEvent(u"[推送]", QStringLiteral("后台 isolate 初始化 Firebase 失败：") +
                                    QString::fromUtf8(e.what()));
            co_return;
        }
    }
    CredentialStore& store = runtime.preferences();
    AppI18n& i18n = runtime.translations();
    // The handler lives in this coroutine's frame until handle has finished, and its callbacks
    // refer to objects of the runtime.
    PushNotificationHandler handler({
        .myUserId = [&store] { return myUserIdFromStore(store); },
        .translate = translateFromI18n(i18n),
        .prepare = [&store, &i18n] { return preparePushTranslations(store, i18n); },
        .clock = runtime.clock(),
    });
    co_await handler.handle(std::move(message.data));
}

} // namespace tessaro
