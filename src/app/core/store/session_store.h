#pragma once

#include "core/platform/provider.h"

#include "core/store/credential_store.h"
#include "core/store/session_state.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tessaro {

// One window's session snapshot and the only writer of "authToken",
// "userInfo", "appSetting" and "globalConfig". Every operation changes the
// stored values in memory, publishes the new snapshot at once and lets the
// writes reach the disk in the background; a failed write is not reported
// here (the preference store logs it) and the snapshot stays as changed.
class SessionStore final : public QObject {
    Q_OBJECT
public:
    // Restores the snapshot from the store (ready false). Throws StateError
    // when the store is not initialised.
    explicit SessionStore(CredentialStore& store, QObject* parent = nullptr);

    [[nodiscard]] const SessionState& state() const { return state_; }

    // Rises on every sign-in with a token and on every clearSession, so work
    // started under an earlier session can tell it is stale.
    [[nodiscard]] quint64 generation() const { return generation_; }

    // Stores the token when one is given, then the user; signed in and ready.
    void applyLogin(const UserInfo& user, const std::optional<QString>& authToken = std::nullopt);
    void applyConfig(const GlobalConfig& config);
    void applySetting(const AppSetting& setting);
    // Removes the token, the user and the client id; ready is kept.
    void clearSession();
    const SessionState& markReady();

signals:
    // After every operation, with the snapshot before and after it.
    void stateChanged(const tessaro::SessionState& previous, const tessaro::SessionState& current);

private:
    void publish(SessionState next);

    CredentialStore& store_;
    SessionState state_;
    quint64 generation_ = 0;
};

// Read only once the window's CredentialStore is initialised.
extern const Provider<SessionStore> sessionStoreProvider;

} // namespace tessaro
