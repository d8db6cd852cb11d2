/*
 * Holds the session snapshot in memory and mirrors it to the credential store. Construction
 * restores it from stored values; after that each operation that stores something starts its
 * writes, derives a new snapshot with copyWith() and passes it to publish(), which swaps it in and
 * signals. No operation waits for its writes.
 */
#include "core/store/session_store.h"
#include "core/platform/window_container.h"

#include "core/util/log.h"

namespace tessaro {
namespace {

// The preference store reports a failed write itself; the session goes on
// with the values it has in memory.
QCoro::Task<> inBackground(QCoro::Task<> write)
{
    // A QCoro task starts at the call and runs on when the returned task is dropped, so callers
    // need not keep it. Catching everything here ends a failure inside the coroutine.
    try {
        co_await std::move(write);
    } catch (...) {
    }
}

SessionState restore(const CredentialStore& store)
{
    SessionState state;
    // Without a stored user the field stays unset, so signedIn() is false even if a token is
    // stored.
    if (const auto user = store.userInfo())
        state.user = UserInfo::fromJson(*user);
    state.config = GlobalConfig::fromJson(store.globalConfig().value_or(QJsonObject{}));
    if (const auto setting = store.appSetting())
        state.setting = AppSetting::fromJson(*setting);
    // Restored values do not complete start-up; markReady() or applyLogin() sets this later.
    state.ready = false;
    state.hasToken = store.hasSession();
    return state;
}

} // namespace

SessionStore::SessionStore(CredentialStore& store, QObject* parent)
    : QObject(parent), store_(store), state_(restore(store))
{}

void SessionStore::applyLogin(const UserInfo& user, const std::optional<QString>& authToken)
{
    // A login without a token only updates the user: the generation stays, so work already started
    // under this session is still current.
    if (authToken) {
        inBackground(store_.saveAuthToken(*authToken));
        ++generation_;
    }
    inBackground(store_.saveUserInfo(user.toJson()));
    logEvent(logtag::session,
             QStringLiteral("登录成功：") + user.id + QStringLiteral(" / ") + user.name());
    publish(state_.copyWith({.user = user, .ready = true, .hasToken = true}));
}

void SessionStore::applyConfig(const GlobalConfig& config)
{
    inBackground(store_.saveGlobalConfig(config.toJson()));
    publish(state_.copyWith({.config = config}));
}

void SessionStore::applySetting(const AppSetting& setting)
{
    inBackground(store_.saveAppSetting(setting.toJson()));
    publish(state_.copyWith({.setting = setting}));
}

void SessionStore::clearSession()
{
    inBackground(store_.clearSession());
    // Raised before publish(), so a stateChanged listener already sees the new generation.
    ++generation_;
    logEvent(logtag::session, QStringLiteral("已清除本地会话"));
    publish(state_.copyWith({.hasToken = false, .clearUser = true}));
}

const SessionState& SessionStore::markReady()
{
    publish(state_.copyWith({.ready = true}));
    return state_;
}

void SessionStore::publish(SessionState next)
{
    // state_ is replaced before the signal, so state() called from a slot gives the new snapshot.
    const SessionState previous = std::exchange(state_, std::move(next));
    emit stateChanged(previous, state_);
}

const Provider<SessionStore> sessionStoreProvider{
    QStringLiteral("sessionStore"), [](WindowContainer& c) {
        return std::make_unique<SessionStore>(c.read(credentialStoreProvider));
    }};

} // namespace tessaro
