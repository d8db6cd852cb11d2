/*
 * Carries the signed-in session through its life: it reacts to the connection's frames, signs
 * users in and out, and moves between saved accounts. Password and QR sign-in both end in
 * applyLoginToken, which puts user and token into the session store. Order matters: the end steps
 * and the saving of the old account need the old token, so they come before the session is
 * replaced, and the old user's local data goes before the new user appears. The connection's
 * "init" drives the binding, which takes the user from the session store. Methods that touch
 * members after a wait first make sure the service still exists.
 */
#include "domain/session/server_session_service.h"

#include "core/audio/voice_player_notifier.h"
#include "core/net/api_exception.h"
#include "core/notify/message_notification_presenter.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/cleared_chats_store.h"
#include "core/store/credential_store.h"
#include "core/store/hidden_conversations_notifier.h"
#include "core/store/manual_unread_notifier.h"
#include "core/store/recent_emoji_notifier.h"
#include "core/store/saved_accounts_store.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/util/async.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "core/ws/ws_service.h"
#include "data/api/auth_api.h"
#include "data/repo/chat_background_repository.h"
#include "data/repo/conversation_repository.h"
#include "domain/notify/push_registrar.h"
#include "domain/session/session_end_steps.h"

#include <optional>

namespace tessaro {
namespace {

const QString kSessionTag = QStringLiteral("[会话]");

QString sessionErrorText(const std::exception& e)
{
    // An ApiException carries its text as a QString; any other exception has only the bytes of
    // what(), read as UTF-8.
    if (const auto* api = dynamic_cast<const ApiException*>(&e))
        return api->message();
    return QString::fromUtf8(e.what());
}

// Only failures that may pass on their own are worth another configuration
// fetch: the network, or the server's own trouble.
bool worthRetrying(const ApiException& e)
{
    return dynamic_cast<const NetworkUnavailableException*>(&e) != nullptr ||
           dynamic_cast<const ServerException*>(&e) != nullptr;
}

// A field of an "offline" frame: from its data, else from the frame itself.
QJsonValue offlineField(const WsEvent& event, const QString& key)
{
    // Presence decides, not value: a key that is in the data with a null value still hides the one
    // on the frame.
    return event.data.contains(key) ? event.data.value(key) : event.top(key);
}

} // namespace

ServerSessionService::ServerSessionService(WindowContainer& container, AuthApi& auth, WsService& ws,
                                           PushRegistrar& push, QObject* parent)
    : QObject(parent), container_(container), auth_(auth), ws_(ws), push_(push),
      session_(container.read(sessionStoreProvider)),
      credentials_(container.read(credentialStoreProvider)),
      savedAccounts_(container.read(savedAccountsStoreProvider)),
      notices_(container.read(noticeBusProvider)), scheduler_(container.read(schedulerProvider)),
      clock_(container.read(clockProvider))
{}

ServerSessionService::~ServerSessionService()
{
    // The connection outlives the service, so its single "init" slot is emptied here. The two
    // router handlers stay registered and find their pointer null.
    ws_.setOnInit({});
}

// ---------------------------------------------------------------- start-up

QCoro::Task<> ServerSessionService::bootstrap()
{
    const QPointer<ServerSessionService> self(this);
    // The handlers capture a QPointer, not this, and only forward to static coroutines that take
    // it by value: parameters are kept in the coroutine's own frame, so they last through its
    // waits.
    ws_.router().registerHandler(QStringLiteral("offline"), [self](WsEvent event) {
        return offlineEntry(self, std::move(event));
    });
    ws_.router().registerHandler(QStringLiteral("updateConfig"), [self](WsEvent event) {
        return updateConfigEntry(self, std::move(event));
    });
    ws_.setOnInit([self](QString clientId) { return initEntry(self, std::move(clientId)); });
    // Started only after the handlers and the "init" callback are in place, so that the first
    // frames already find them.
    ws_.start();
    push_.start();
    spawn(push_.ensure(), kSessionTag);
    // Spawned, not awaited: a slow network must not hold back markReady() below. The fetch counts
    // itself in configFetches_, which is how the first "init" knows that it is still running.
    spawn(refreshGlobalConfig(), kSessionTag);
    session_.markReady();
    co_return;
}

QCoro::Task<> ServerSessionService::initEntry(QPointer<ServerSessionService> self, QString clientId)
{
    // Tested once, before a member is called. From there bindAfterInit guards itself, and nothing
    // here uses self after the wait.
    if (!self)
        co_return;
    QCoro::Task<> binding = self->bindAfterInit(std::move(clientId));
    co_await std::move(binding);
}

QCoro::Task<> ServerSessionService::offlineEntry(QPointer<ServerSessionService> self, WsEvent event)
{
    if (!self)
        co_return;
    QCoro::Task<> handling = self->onOffline(std::move(event));
    co_await std::move(handling);
}

QCoro::Task<> ServerSessionService::updateConfigEntry(QPointer<ServerSessionService> self,
                                                      WsEvent event)
{
    if (!self)
        co_return;
    QCoro::Task<> handling = self->onUpdateConfig(std::move(event));
    co_await std::move(handling);
}

// ----------------------------------------------------------- device binding

QCoro::Task<> ServerSessionService::bindAfterInit(QString clientId)
{
    OwnerGuard guard(this);
    // A fetch still running (the start-up's, on a slow network) is left to
    // finish: a second one beside it would only repeat its request.
    if (!configFetched_ && configFetches_ == 0)
        spawn(refreshGlobalConfig(), kSessionTag);
    const SessionState& state = session_.state();
    if (!state.signedIn() || state.user->id.isEmpty()) {
        logEvent(logtag::session,
                 QStringLiteral("连接就绪但未登录，暂不绑定设备（登录成功后会自动绑定）"));
        co_return;
    }
    // Copied out before the first wait, so that the frame, the remembered client id and the HTTP
    // binding all name the same user.
    const QString userId = state.user->id;
    // The frame goes out before the push wait because it needs nothing from it.
    sendWsBindUid(userId);
    // onOffline later asks the saved accounts whether a client id was one of this device's own, so
    // each one is noted as it arrives.
    spawn(savedAccounts_.rememberClientId(userId, clientId), kSessionTag);
    try {
        QCoro::Task<> registering = withTimeout(scheduler_, push_.ensure(), pushWaitMs);
        co_await std::move(registering);
    } catch (const TimeoutError&) {
        // The binding does not depend on the push registration.
    }
    // The push wait may outlast the service, and the timeout path arrives here without any check
    // of its own.
    if (!guard.alive())
        co_return;
    QCoro::Task<> binding = bindDevice(clientId, userId);
    co_await std::move(binding);
}

// Tries up to three times, waiting 2000 ms after the first failure and 4000 ms after the second,
// and returns at the first success. A last failure is logged and not passed on.
QCoro::Task<> ServerSessionService::bindDevice(QString clientId, QString userId)
{
    OwnerGuard guard(this);
    for (int attempt = 1; attempt <= bindAttempts; ++attempt) {
        // The text is carried out of the handler because C++ allows no co_await inside a catch
        // block, and the retry has to sleep.
        QString failure;
        try {
            // Built anew for each attempt, so a cid stored during the push wait or between two
            // attempts goes along; without one the field is empty text.
            const QJsonObject body{{QStringLiteral("client_id"), clientId},
                                   {QStringLiteral("user_id"), userId},
                                   {QStringLiteral("cid"), credentials_.cid().value_or(QString())}};
            QCoro::Task<> binding = auth_.bindUid(body);
            co_await std::move(binding);
            co_return;
        } catch (const ApiException& e) {
            failure = e.message();
        }
        logEvent(logtag::session,
                 QStringLiteral("bindUid 失败（第 %1/%2 次）：").arg(attempt).arg(bindAttempts) +
                     failure);
        // No wait follows the last attempt. The service is checked both before the sleep, which
        // uses scheduler_, and after it, since the next round uses auth_ and credentials_.
        if (attempt == bindAttempts || !guard.alive())
            co_return;
        co_await sleep(scheduler_, bindRetryStepMs * attempt);
        if (!guard.alive())
            co_return;
    }
}

void ServerSessionService::sendWsBindUid(const QString& userId)
{
    const QJsonObject frame{
        {QStringLiteral("type"), QStringLiteral("bindUid")},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("token"), credentials_.authToken().value_or(QString())}};
    // Nothing is queued here when the send is refused: the frame is dropped, and bindAfterInit
    // sends a new one at the next "init".
    if (!ws_.send(frame))
        logEvent(logtag::ws,
                 QStringLiteral("连接未就绪，bindUid 未发出（重连后的 init 会再绑一次）"));
}

// ------------------------------------------------------------ configuration

QCoro::Task<GlobalConfig> ServerSessionService::refreshGlobalConfig()
{
    const QPointer<ServerSessionService> self(this);
    // A count and not a flag, because a caller's fetch may overlap the start-up's: it goes 1, 2,
    // 1, 0, and bindAfterInit starts its own only at 0.
    ++configFetches_;
    QCoro::Task<GlobalConfig> fetching = fetchGlobalConfig();
    GlobalConfig config;
    try {
        config = co_await std::move(fetching);
    } catch (...) {
        // The count has to drop on failure too. Left above 0, it would keep every later "init"
        // from fetching. The QPointer is needed since fetchGlobalConfig also returns when the
        // service went during its wait.
        if (self)
            --self->configFetches_;
        throw;
    }
    if (self)
        --configFetches_;
    co_return config;
}

// Gives back the new configuration, or the one already in force when the fetch fails for good.
// With three network failures the requests are spaced by 800 ms and then 1600 ms, and the third
// failure returns at once.
QCoro::Task<GlobalConfig> ServerSessionService::fetchGlobalConfig()
{
    OwnerGuard guard(this);
    GlobalConfig remembered;
    qint64 wait = configRetryMs;
    for (int attempt = 1; attempt <= configAttempts; ++attempt) {
        if (!guard.alive())
            co_return remembered;
        // Read again in each round: an "updateConfig" frame may have changed the configuration
        // during the sleep, and the fallback should not be older than that.
        remembered = session_.state().config;
        bool retry = false;
        try {
            QCoro::Task<QJsonObject> fetching = auth_.getSystemInfo();
            const QJsonObject data = co_await std::move(fetching);
            if (!guard.alive())
                co_return remembered;
            // The server did answer, so the next "init" need not ask again. The store is left
            // alone because an empty object would parse to the built-in configuration.
            if (data.isEmpty()) {
                logEvent(logtag::session, QStringLiteral("全局配置接口返回空数据，保留现有配置"));
                configFetched_ = true;
                co_return remembered;
            }
            const GlobalConfig config = GlobalConfig::fromJson(data);
            session_.applyConfig(config);
            configFetched_ = true;
            co_return config;
        } catch (const ApiException& e) {
            logEvent(logtag::session,
                     QStringLiteral("全局配置拉取失败（第 %1 次）：").arg(attempt) + e.message());
            // Decided in the handler but acted on after it, since the sleep cannot be awaited in a
            // catch block. Any other API error, such as a refused request, ends the loop on the
            // first attempt.
            retry = worthRetrying(e) && attempt < configAttempts && guard.alive();
        }
        if (!retry)
            co_return remembered;
        co_await sleep(scheduler_, wait);
        wait *= 2;
    }
    co_return remembered;
}

// ------------------------------------------------------------------ sign-in

QCoro::Task<UserInfo> ServerSessionService::login(QString account, QString code, QString password,
                                                  bool rememberMe)
{
    OwnerGuard guard(this);
    // The client id of the connection goes along with the sign-in, as empty text when none is
    // stored yet.
    const QJsonObject body{
        {QStringLiteral("account"), account},
        {QStringLiteral("password"), password},
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), credentials_.clientId().value_or(QString())},
        {QStringLiteral("rememberMe"), rememberMe},
    };
    QCoro::Task<QJsonObject> posting = auth_.login(body);
    // A failed request passes straight to the caller. If the service goes during the wait, guard
    // throws OwnerGone and the reply is not applied.
    const QJsonObject data = co_await guard(std::move(posting));
    // Token and user are checked before anything is changed, so a reply that lacks one leaves the
    // present session and its stores as they were.
    const QString token = asText(data.value(QStringLiteral("authToken")));
    const QJsonObject user = asMap(data.value(QStringLiteral("userInfo")));
    // A user without an id could never be bound or switched to: as good as none.
    if (token.isEmpty() || user.isEmpty() || UserInfo::fromJson(user).id.isEmpty())
        throw UnknownApiException(
            QStringLiteral("登录响应缺少 authToken / userInfo，请检查服务端协议"));
    QCoro::Task<UserInfo> applying = applyLoginToken(token, user);
    const UserInfo signedIn = co_await std::move(applying);
    co_return signedIn;
}

// Makes no request: the pushed payload already holds what login() gets from its reply and passes
// the same check. No guard is needed, as no member is used after the wait.
QCoro::Task<UserInfo> ServerSessionService::applyQrLogin(QJsonObject payload)
{
    const QString token = asText(payload.value(QStringLiteral("authToken")));
    const QJsonObject user = asMap(payload.value(QStringLiteral("userInfo")));
    if (token.isEmpty() || user.isEmpty() || UserInfo::fromJson(user).id.isEmpty())
        throw UnknownApiException(
            QStringLiteral("扫码登录推送里缺少 authToken / userInfo，请检查服务端协议"));
    QCoro::Task<UserInfo> applying = applyLoginToken(token, user);
    const UserInfo signedIn = co_await std::move(applying);
    co_return signedIn;
}

// The common end of both sign-ins. The steps are ordered by what they need: first those that use
// the old user and token, then the local data, then the new session, and last the binding, which
// reads that session.
QCoro::Task<UserInfo> ServerSessionService::applyLoginToken(QString token, QJsonObject userObject)
{
    OwnerGuard guard(this);
    const UserInfo user = UserInfo::fromJson(userObject);
    const SessionState& before = session_.state();
    // Optional so that the scope exists only when another user is being replaced, yet lives to the
    // end of the method. If a later step throws before applyLogin, its destructor reports that the
    // old session goes on. Signing in again as the same user runs no end steps.
    std::optional<SessionEndScope> ending;
    if (before.signedIn() && before.user->id != user.id) {
        ending.emplace(container_.read(sessionEndStepsProvider), session_);
        co_await guard(endSteps());
    }
    // Must come before applyLogin, which replaces the user and token that this saves.
    co_await guard(preserveCurrentAccount());
    // Done before the new user is in the session, so that the former user's chats are never shown
    // under the new one.
    co_await guard(resetLocalDataForAccount(user.id));
    session_.applyLogin(user, token);
    // With the token saved, switchAccount can later return to this user without a password.
    co_await guard(rememberAccount(user, token));
    spawn(push_.ensure(), kSessionTag);
    // A sign-out stopped the connection: its "init" binds the new user. An
    // open connection that had its "init" (it opens before the password is
    // typed) is bound now as that "init" would have bound it: the frame and
    // the HTTP binding of its client id, so that a server routing pushes by
    // that binding reaches it without a reconnect. One still waiting for its
    // "init" gets the frame now and the rest with the "init".
    const QString clientId = ws_.clientId().value_or(QString());
    if (!ws_.isStarted()) {
        ensureConnectionStarted();
    } else if (ws_.isConnected() && !clientId.isEmpty()) {
        // Relies on applyLogin above: bindAfterInit takes the user from the session store, not
        // from a parameter.
        spawn(bindAfterInit(clientId), kSessionTag);
    } else {
        // The result of send() can be ignored, because the "init" still to come runs
        // bindAfterInit, which sends the frame again.
        ws_.send({{QStringLiteral("type"), QStringLiteral("bindUid")},
                  {QStringLiteral("user_id"), user.id},
                  {QStringLiteral("token"), token}});
    }
    co_return user;
}

void ServerSessionService::ensureConnectionStarted()
{
    if (!ws_.isStarted())
        ws_.start();
}

QCoro::Task<> ServerSessionService::preserveCurrentAccount()
{
    const SessionState& state = session_.state();
    if (!state.user || state.user->id.isEmpty())
        co_return;
    const QString token = credentials_.authToken().value_or(QString());
    // Without this test an empty token would overwrite the saved one, and the account could no
    // longer be switched to without signing in.
    if (token.isEmpty())
        co_return;
    QCoro::Task<> remembering = rememberAccount(*state.user, token);
    co_await std::move(remembering);
}

QCoro::Task<> ServerSessionService::rememberAccount(UserInfo user, QString token)
{
    if (user.id.isEmpty())
        co_return;
    // The record is built afresh, so the known client ids are carried over by hand. Losing them
    // would make onOffline take this device's earlier connections for another device.
    const std::optional<SavedAccount> known = savedAccounts_.byId(user.id);
    SavedAccount account;
    account.user = user;
    account.authToken = token;
    account.clientIds = known ? known->clientIds : QStringList();
    account.usedAt = clock_.nowMs();
    QCoro::Task<SavedAccount> saving = savedAccounts_.upsert(account);
    co_await std::move(saving);
}

// Decides whether the chats on this device may stay. With last user "7", a sign-in as "7" keeps
// them and one as "9" wipes them; with no last user there is nothing to tell apart and they stay.
// force wipes in all three cases.
QCoro::Task<> ServerSessionService::resetLocalDataForAccount(QString userId, bool force)
{
    OwnerGuard guard(this);
    const QString last = credentials_.lastUserId();
    if (!force && (last.isEmpty() || last == userId)) {
        co_await guard(credentials_.saveLastUserId(userId));
        co_return;
    }
    logEvent(logtag::session,
             QStringLiteral("换账号登录（%1 → %2），清掉本机的会话与消息").arg(last, userId));
    co_await guard(wipeLocalChats());
    co_await guard(clearSmallStores());
    co_await guard(container_.read(chatBackgroundRepositoryProvider).clearAll());
    // Saved last on purpose: if a wipe above throws, the former user is still on record, and the
    // next sign-in as someone else wipes again.
    co_await guard(credentials_.saveLastUserId(userId));
}

// Leaves conversations and messages alone, which is why a sign-out can use it and still keep the
// chats. The stores are cleared in turn, and a failure in one ends the method before the next.
QCoro::Task<> ServerSessionService::clearSmallStores()
{
    OwnerGuard guard(this);
    co_await guard(container_.read(hiddenConversationsProvider).clear());
    co_await guard(container_.read(manualUnreadProvider).clearAll());
    co_await guard(container_.read(clearedChatsStoreProvider).clearAll());
    co_await guard(container_.read(recentEmojiProvider).clearAll());
}

// ---------------------------------------------------- registration and codes

QCoro::Task<QJsonObject> ServerSessionService::registerAccount(QString account, QString code,
                                                               QString password, QString realname,
                                                               QString repass)
{
    // Only the reply is handed on. No member is used after the wait, so no guard is needed; the
    // same holds for sendCode.
    QCoro::Task<QJsonObject> posting = auth_.registerAccount({
        {QStringLiteral("account"), account},
        {QStringLiteral("realname"), realname},
        {QStringLiteral("password"), password},
        {QStringLiteral("repass"), repass},
        {QStringLiteral("code"), code},
    });
    const QJsonObject data = co_await std::move(posting);
    co_return data;
}

QCoro::Task<QJsonObject> ServerSessionService::sendCode(QString account, int type)
{
    QCoro::Task<QJsonObject> posting =
        auth_.sendCode({{QStringLiteral("account"), account}, {QStringLiteral("type"), type}});
    const QJsonObject data = co_await std::move(posting);
    co_return data;
}

// ----------------------------------------------------------------- sign-out

QCoro::Task<> ServerSessionService::logout()
{
    OwnerGuard guard(this);
    // Made before the steps run, because it notes the session's generation at that moment.
    // clearSession at the end is what keeps its destructor from reporting that the session goes
    // on.
    const SessionEndScope ending(container_.read(sessionEndStepsProvider), session_);
    // Before the sign-out request, which ends the token on the server.
    co_await guard(endSteps());
    const QString clientId = credentials_.clientId().value_or(QString());
    // Without a client id there is nothing to name to the server, and the sign-out is purely
    // local.
    if (!clientId.isEmpty()) {
        try {
            QCoro::Task<QJsonObject> posting =
                auth_.logout({{QStringLiteral("client_id"), clientId}});
            // An API error is logged and the local sign-out goes on, so a user without a network
            // can still sign out.
            co_await guard(std::move(posting));
        } catch (const ApiException& e) {
            logEvent(logtag::session,
                     QStringLiteral("登出接口失败（本地仍会清会话）：") + e.message());
        }
    }
    // The connection stops first, so that no "init" binds the old user again while the stores are
    // being emptied. The last user id is left in place: resetLocalDataForAccount compares it at
    // the next sign-in to keep or wipe the chats.
    co_await guard(ws_.stop());
    co_await guard(clearSmallStores());
    // Has to precede clearSession, since it finds the saved account through the user still in the
    // session.
    co_await guard(forgetActiveAccountToken());
    session_.clearSession();
}

QCoro::Task<> ServerSessionService::forgetActiveAccountToken()
{
    const SessionState& state = session_.state();
    if (!state.user || state.user->id.isEmpty())
        co_return;
    const std::optional<SavedAccount> saved = savedAccounts_.byId(state.user->id);
    if (!saved)
        co_return;
    // The account stays in the list, only without its token, so switchAccount answers needsLogin
    // for it until the next sign-in.
    QCoro::Task<SavedAccount> saving =
        savedAccounts_.upsert(saved->copyWith({.authToken = QString()}));
    co_await std::move(saving);
}

// ---------------------------------------------------------- account switch

QCoro::Task<AccountSwitchResult> ServerSessionService::switchAccount(QString userId)
{
    OwnerGuard guard(this);
    // A copy of the record, so the later writes to the saved accounts do not affect it. All three
    // refusals below return before the end scope is made and leave the running session untouched.
    const std::optional<SavedAccount> target = savedAccounts_.byId(userId);
    if (!target)
        co_return AccountSwitchResult::unknown;
    const SessionState& state = session_.state();
    if (state.user && state.user->id == target->user.id)
        co_return AccountSwitchResult::alreadyActive;
    if (target->authToken.isEmpty())
        co_return AccountSwitchResult::needsLogin;

    const SessionEndScope ending(container_.read(sessionEndStepsProvider), session_);
    co_await guard(endSteps());
    co_await guard(preserveCurrentAccount());
    // Stopped here and started again below, unlike in applyLoginToken, so that the new user begins
    // with a connection of its own.
    co_await guard(ws_.stop());
    // Forced, so the local chats go even when the last user id is empty or already names the
    // target.
    co_await guard(resetLocalDataForAccount(userId, true));
    co_await guard(clearPreviousAccountTraces());
    // Has to come before ws_.start(): the "init" binds whoever is in the session at that moment.
    session_.applyLogin(target->user, target->authToken);
    co_await guard(savedAccounts_.touch(userId));
    // Its "init" binds the device for the new user.
    ws_.start();
    logEvent(logtag::session,
             QStringLiteral("已切换到 %1（%2）").arg(target->user.name(), target->user.id));
    co_return AccountSwitchResult::switched;
}

QCoro::Task<> ServerSessionService::clearPreviousAccountTraces()
{
    OwnerGuard guard(this);
    try {
        co_await guard(container_.read(messageNotificationPresenterProvider).cancelAll());
    } catch (const OwnerGone&) {
        // OwnerGone needs its own handler ahead of the general one, which would otherwise log it
        // and let the code go on with a destroyed service. Other failures are only logged, as a
        // leftover notification must not stop the switch.
        throw;
    } catch (const std::exception& e) {
        logEvent(logtag::session, QStringLiteral("清通知栏失败：") + sessionErrorText(e));
    }
    try {
        co_await guard(stopVoicePlayback());
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(logtag::session, QStringLiteral("停语音播放失败：") + sessionErrorText(e));
    }
}

// -------------------------------------------------------- server's frames

QCoro::Task<> ServerSessionService::onOffline(WsEvent event)
{
    OwnerGuard guard(this);
    if (session_.state().config.sysInfo.multipleLogin == 1) {
        logEvent(logtag::ws, QStringLiteral("offline：服务端允许多端登录，忽略"));
        co_return;
    }
    const SessionState& state = session_.state();
    if (!state.signedIn())
        co_return;
    // Example: user "7" is signed in and multipleLogin is 0. A frame with id "7", a client_id
    // unknown to this device and isMobile true ends the session; the same frame without isMobile
    // is only logged, because a missing flag counts as false.
    const QString id = asText(offlineField(event, QStringLiteral("id")));
    const QString clientId = asText(offlineField(event, QStringLiteral("client_id")));
    const bool isMobile = asBool(offlineField(event, QStringLiteral("isMobile")), false);
    // Another user, no connection named, or this very connection.
    if (id != state.user->id || clientId.isEmpty() ||
        clientId == credentials_.clientId().value_or(QString()))
        co_return;
    // The current client id was ruled out above; this covers ids from earlier connections, which a
    // reconnect leaves behind.
    if (savedAccounts_.isOwnClientId(clientId)) {
        logEvent(logtag::ws,
                 QStringLiteral("offline：client_id 是本机自己用过的，忽略（不是别的设备）"));
        co_return;
    }
    if (!isMobile) {
        logEvent(logtag::ws,
                 QStringLiteral("offline：id 匹配但 isMobile 为假，按老端行为不踢下线"));
        co_return;
    }
    notices_.toast(QStringLiteral("您的账号在其他设备登录，已被迫下线！"));
    // The same local order as in logout(): connection first, session last. The chats stay for the
    // same user's next sign-in.
    co_await guard(ws_.stop());
    co_await guard(clearSmallStores());
    session_.clearSession();
}

QCoro::Task<> ServerSessionService::onUpdateConfig(WsEvent event)
{
    QJsonObject source = event.data;
    // The fields may sit under "data" or directly on the frame. In the second case the frame is
    // used without its "type", which is no setting either.
    if (source.isEmpty()) {
        source = event.object;
        source.remove(QStringLiteral("type"));
        // An empty "data" is no configuration key: without this, a frame with
        // empty data would reset the configuration to the built-in one.
        source.remove(QStringLiteral("data"));
    }
    if (source.isEmpty())
        co_return;
    // configFetched_ is left as it is, so a pushed configuration does not replace the fetch that
    // the next "init" may still owe.
    session_.applyConfig(GlobalConfig::fromJson(source));
    logEvent(logtag::ws, QStringLiteral("全局配置已更新"));
}

// ------------------------------------------------- other areas' services

QCoro::Task<> ServerSessionService::endSteps()
{
    // run() logs a failing step by itself, so a failed goodbye does not keep the sign-out, switch
    // or sign-in from going on.
    co_await container_.read(sessionEndStepsProvider).run();
}

QCoro::Task<> ServerSessionService::wipeLocalChats()
{
    co_await container_.read(conversationRepositoryProvider).wipeLocal();
}

QCoro::Task<> ServerSessionService::stopVoicePlayback()
{
    co_await container_.read(voicePlayingProvider).stop();
}

// session_service.cpp defines the same provider, so a program can link only one of the two.
const Provider<SessionService> sessionServiceProvider{
    QStringLiteral("sessionService"), [](WindowContainer& c) {
        return std::make_unique<ServerSessionService>(
            c, c.read(authApiProvider), c.read(wsServiceProvider), c.read(pushRegistrarProvider));
    }};

} // namespace tessaro
