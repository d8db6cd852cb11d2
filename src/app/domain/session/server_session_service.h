#pragma once

#include "core/ws/ws_event.h"
#include "domain/session/session_service.h"

#include <QObject>
#include <QPointer>

namespace tessaro {

class AuthApi;
class Clock;
class CredentialStore;
class NoticeBus;
class PushRegistrar;
class SavedAccountsStore;
class Scheduler;
class SessionStore;
class WindowContainer;
class WsService;

// The session service of the main window, over the messaging server.
//
// Every wait (retries, the push registration's time limit) goes through the
// window's Scheduler, and every loop stops once the service is gone. The
// fetches and bindings it starts on its own never fail anyone: they log and
// go on.
class ServerSessionService final : public QObject, public SessionService {
    Q_OBJECT
public:
    // Configuration fetch: attempts, and the wait after the first failure
    // (it doubles after the second).
    static constexpr int configAttempts = 3;
    static constexpr qint64 configRetryMs = 800;
    // Device binding over HTTPS: attempts, and the wait after failure n is
    // n times this.
    static constexpr int bindAttempts = 3;
    static constexpr qint64 bindRetryStepMs = 2000;
    // How long a binding waits for the push registration.
    static constexpr qint64 pushWaitMs = 2000;

    // Everything it reads (the container's stores, the endpoints, the
    // connection and the push registrar) must outlive the service.
    ServerSessionService(WindowContainer& container, AuthApi& auth, WsService& ws,
                         PushRegistrar& push, QObject* parent = nullptr);
    ~ServerSessionService() override;

    QCoro::Task<> bootstrap() override;
    QCoro::Task<UserInfo> login(QString account, QString code, QString password,
                                bool rememberMe) override;
    QCoro::Task<UserInfo> applyQrLogin(QJsonObject payload) override;
    QCoro::Task<QJsonObject> registerAccount(QString account, QString code, QString password,
                                             QString realname, QString repass) override;
    QCoro::Task<QJsonObject> sendCode(QString account, int type) override;
    QCoro::Task<> logout() override;
    QCoro::Task<AccountSwitchResult> switchAccount(QString userId) override;
    QCoro::Task<GlobalConfig> refreshGlobalConfig() override;

    // Set once a configuration fetch was answered by the server (an empty
    // answer included); until then every "init" fetches again, unless a
    // fetch is still running.
    [[nodiscard]] bool configFetched() const { return configFetched_; }

private:
    // One configuration fetch with its retries; refreshGlobalConfig counts it.
    QCoro::Task<GlobalConfig> fetchGlobalConfig();
    // After every "init": the WebSocket and HTTPS bindings of the signed-in user.
    QCoro::Task<> bindAfterInit(QString clientId);
    QCoro::Task<> bindDevice(QString clientId, QString userId);
    void sendWsBindUid(const QString& userId);
    QCoro::Task<UserInfo> applyLoginToken(QString token, QJsonObject userObject);
    QCoro::Task<> preserveCurrentAccount();
    QCoro::Task<> rememberAccount(UserInfo user, QString token);
    QCoro::Task<> resetLocalDataForAccount(QString userId, bool force = false);
    QCoro::Task<> forgetActiveAccountToken();
    QCoro::Task<> clearPreviousAccountTraces();
    // The hidden conversations, manual unread marks, cleared-chat records and
    // recent emoji.
    QCoro::Task<> clearSmallStores();
    // Brings the connection up after a sign-in when a sign-out stopped it.
    void ensureConnectionStarted();
    // Every local conversation and message.
    QCoro::Task<> wipeLocalChats();
    // What has to be done under the session before it ends or changes hands
    // (the running group call's goodbye).
    QCoro::Task<> endSteps();
    QCoro::Task<> stopVoicePlayback();
    QCoro::Task<> onOffline(WsEvent event);
    QCoro::Task<> onUpdateConfig(WsEvent event);

    // Entries the connection keeps: they do nothing once the service is gone.
    static QCoro::Task<> initEntry(QPointer<ServerSessionService> self, QString clientId);
    static QCoro::Task<> offlineEntry(QPointer<ServerSessionService> self, WsEvent event);
    static QCoro::Task<> updateConfigEntry(QPointer<ServerSessionService> self, WsEvent event);

    WindowContainer& container_;
    AuthApi& auth_;
    WsService& ws_;
    PushRegistrar& push_;
    SessionStore& session_;
    CredentialStore& credentials_;
    SavedAccountsStore& savedAccounts_;
    NoticeBus& notices_;
    Scheduler& scheduler_;
    const Clock& clock_;
    bool configFetched_ = false;
    // Configuration fetches running now.
    int configFetches_ = 0;
};

} // namespace tessaro
