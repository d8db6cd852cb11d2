#pragma once

#include "core/i18n/fallback_translate.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

namespace tessaro {

class AppI18n;
class Clock;
class CredentialStore;

// A push data message as the push-messaging client delivers it.
struct RemoteMessage {
    QVariantMap data;
};

// What the background entry needs from the process that receives a push
// while no window is in front. The desktop build has no push-messaging
// client (no push token is ever registered), so this small layer of our own
// stands where that client's start-up would be, and nothing on the desktop
// implements it or calls the entry.
class PushBackgroundRuntime {
public:
    virtual ~PushBackgroundRuntime() = default;

    // Registers the platform plug-ins of the engine that runs the entry.
    virtual void ensurePluginsRegistered() = 0;
    // Whether the push-messaging client is initialised in this process.
    [[nodiscard]] virtual bool messagingReady() const = 0;
    virtual QCoro::Task<> initializeMessaging() = 0;

    // The preference store (opened by the handler) and the translations it
    // loads; both outlive the entry.
    [[nodiscard]] virtual CredentialStore& preferences() = 0;
    [[nodiscard]] virtual AppI18n& translations() = 0;
    [[nodiscard]] virtual const Clock& clock() const = 0;
};

// The signed-in user's id from the stored "userInfo"; empty on any failure,
// an unopened store included.
[[nodiscard]] QString myUserIdFromStore(const CredentialStore& store);

// The key's text in the loaded translations; with none loaded, the fallback
// when it is not empty, else the key.
[[nodiscard]] FallbackTranslate translateFromI18n(const AppI18n& i18n);

// Opens the preference store and loads the translations of the stored
// "language", else of the system's language.
QCoro::Task<> preparePushTranslations(CredentialStore& store, AppI18n& i18n);

// The entry for pushes delivered while the application is not in front:
// makes sure the runtime is up (a failure drops the message with one line),
// then hands the message's data to a new PushNotificationHandler.
QCoro::Task<> firebaseMessagingBackgroundHandler(RemoteMessage message,
                                                 PushBackgroundRuntime& runtime);

} // namespace tessaro
