/*
 * Builds everything a sign-in view model needs so that tests can drive it and read back what it
 * did. SignInRig owns the stores, the notice bus, the translations and the two fakes, and
 * services() hands out plain pointers to them. A view model's request lands in FakeSessionService,
 * which records it, optionally waits at a gate, optionally throws, and otherwise signs the user in
 * to the rig's SessionStore. Navigation ends up in RecordingRouter and toast texts in a list.
 * Create the rig before the view model, so that the view model is destroyed first.
 */
#pragma once

// The sign-in screens' view models over real stores, a fake session service
// and a recording router, on fake time and without a window.

#include "core/i18n/app_i18n.h"
#include "core/net/api_exception.h"
#include "core/router/app_router.h"
#include "core/store/saved_accounts_store.h"
#include "core/store/session_store.h"
#include "core/ui/app_notice.h"
#include "core/ui/notice_bus.h"
#include "domain/session/session_service.h"
#include "features/login/sign_in_services.h"
#include "gate.h"
#include "preference_fixture.h"

#include <QCoreApplication>
#include <QTest>

#include <functional>
#include <memory>

namespace tessaro::test {

// Writes navigation down as text in call order and moves nowhere: the current path stays empty and
// depth changes only when a test sets it.
class RecordingRouter final : public AppRouter {
public:
    QStringList calls; // "go:/", "push:/x", "pop"
    int depth = 1;
    [[nodiscard]] QString currentPath() const override { return {}; }
    [[nodiscard]] QString currentLocation() const override { return {}; }
    void go(const QString& location, const QVariant&) override { calls.append(QStringLiteral("go:") + location); }
    void push(const QString& location, const QVariant&) override
    {
        calls.append(QStringLiteral("push:") + location);
    }
    void replace(const QString& location, const QVariant&) override
    {
        calls.append(QStringLiteral("replace:") + location);
    }
    bool pop() override
    {
        calls.append(QStringLiteral("pop"));
        return true;
    }
    // A depth of 1 means there is nothing to go back to; set it to 2 or more to let a page pop.
    // pop() itself does not look at it.
    [[nodiscard]] bool canPop() const override { return depth > 1; }
    void pushPage(const QString&, const QVariantMap&) override {}
};

// Records every call; a call waits at `hold` while it is closed, then fails
// with `failure` when set.
class FakeSessionService final : public SessionService {
public:
    // Holds the arguments exactly as received, so tests can see whether the caller trimmed them.
    struct Login {
        QString account, code, password;
        bool rememberMe = false;
    };
    // Not owned, and may be null: login and logout then leave the session state untouched.
    SessionStore* store = nullptr;
    QList<Login> logins;
    QList<std::pair<QString, int>> codes;
    QStringList switches;
    int logouts = 0;
    Gate* hold = nullptr;
    // Meant to throw. It is called after the gate opens, so the exception arrives as a late answer
    // would; if it returns normally, the call succeeds.
    std::function<void()> failure;
    AccountSwitchResult switchResult = AccountSwitchResult::switched;

    QCoro::Task<> bootstrap() override { co_return; }
    QCoro::Task<UserInfo> login(QString account, QString code, QString password,
                                bool rememberMe) override
    {
        // Recorded before the wait, so a test can count requests that are still unanswered.
        logins.append({account, code, password, rememberMe});
        co_await pause();
        UserInfo user;
        user.id = QStringLiteral("u1");
        user.account = account;
        // Comes after pause(), so a request that fails leaves the store signed out.
        if (store)
            store->applyLogin(user, QStringLiteral("token-1"));
        co_return user;
    }
    QCoro::Task<UserInfo> applyQrLogin(QJsonObject) override
    {
        co_await pause();
        co_return UserInfo{};
    }
    QCoro::Task<QJsonObject> registerAccount(QString, QString, QString, QString, QString) override
    {
        co_await pause();
        co_return QJsonObject{};
    }
    QCoro::Task<QJsonObject> sendCode(QString account, int type) override
    {
        codes.append({account, type});
        co_await pause();
        co_return QJsonObject{};
    }
    // Skips pause(), so neither hold nor failure affects a logout.
    QCoro::Task<> logout() override
    {
        ++logouts;
        if (store)
            store->clearSession();
        co_return;
    }
    QCoro::Task<AccountSwitchResult> switchAccount(QString userId) override
    {
        switches.append(userId);
        co_await pause();
        co_return switchResult;
    }
    QCoro::Task<GlobalConfig> refreshGlobalConfig() override { co_return GlobalConfig{}; }

private:
    QCoro::Task<> pause()
    {
        // The pointer is read when the call starts waiting, so a test can swap or clear the gate
        // between requests. The gate must outlive the calls waiting on it.
        if (hold)
            co_await hold->wait();
        if (failure)
            failure();
    }
};

// Member order matters: members are destroyed in reverse, so the stores go before the credentials
// they refer to, and prefs goes last.
struct SignInRig {
    PreferenceFixture prefs;
    std::unique_ptr<CredentialStore> credentials = prefs.openWindow();
    std::unique_ptr<SessionStore> store = std::make_unique<SessionStore>(*credentials);
    std::unique_ptr<SavedAccountsStore> saved =
        std::make_unique<SavedAccountsStore>(*credentials, prefs.clock);
    NoticeBus bus;
    AppI18n i18n;
    RecordingRouter router;
    FakeSessionService session;
    QStringList toasts;

    SignInRig()
    {
        i18n.load(QStringLiteral("en"));
        session.store = store.get();
        saved->reload();
        // The listener captures this, so the rig has to stay where it was built. Notices other
        // than toasts are ignored.
        bus.listen(nullptr, [this](const AppNotice& notice) {
            if (const auto* toast = std::get_if<ToastNotice>(&notice))
                toasts.append(toast->message);
        });
    }

    // Each call fills a new bundle, which a test may alter before passing it on; the pointers in
    // it are valid only as long as the rig.
    [[nodiscard]] SignInServices services(bool desktop = false)
    {
        SignInServices s;
        s.session = &session;
        s.sessionStore = store.get();
        s.credentials = credentials.get();
        s.savedAccounts = saved.get();
        s.notices = &bus;
        s.i18n = &i18n;
        s.router = &router;
        s.scheduler = &prefs.scheduler;
        s.clock = &prefs.clock;
        s.desktopFeatures = desktop;
        s.demoPassword = QStringLiteral("246810");
        // A fixed offset makes the demo account predictable: offset 0 ends in 02, so 7 ends in 09.
        s.demoOffset = [] { return 7; };
        return s;
    }

    // Lets queued notices and deferred work run.
    static void settle()
    {
        // Handling one event can queue another, so several passes are made. This pumps Qt events
        // only and does not move the fake clock.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    [[nodiscard]] QString text(const QString& key) const { return i18n.t(key); }
};

} // namespace tessaro::test
