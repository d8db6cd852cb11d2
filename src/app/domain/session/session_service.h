#pragma once

#include "core/platform/provider.h"
#include "core/model/global_config.h"
#include "core/model/user_info.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace tessaro {

// What switchAccount did.
enum class AccountSwitchResult {
    // No saved account has that user id.
    unknown,
    // That user is the one signed in; nothing changed.
    alreadyActive,
    // The saved account has no token: it has to sign in again.
    needsLogin,
    switched,
};

// The life cycle of the signed-in session in the main window: the server
// connection's start-up, sign-in, sign-out, switching between remembered
// accounts, binding the device to the user after every WebSocket "init",
// the server's configuration, and the server's "offline" and "updateConfig"
// frames.
class SessionService {
public:
    virtual ~SessionService() = default;

    // Runs once at start-up; ends with the session snapshot marked ready and
    // the connection, push registration and configuration fetch under way.
    virtual QCoro::Task<> bootstrap() = 0;
    // Signs in; a password sign-in passes an empty code. Fails with the
    // request's ApiException (after its notice), or UnknownApiException when
    // the reply lacks the token or the user (nothing is stored then).
    virtual QCoro::Task<UserInfo> login(QString account, QString code, QString password,
                                        bool rememberMe) = 0;
    // Signs in with the payload of a confirmed QR sign-in ("authToken",
    // "userInfo").
    virtual QCoro::Task<UserInfo> applyQrLogin(QJsonObject payload) = 0;
    // The reply's data; the session is not changed.
    virtual QCoro::Task<QJsonObject> registerAccount(QString account, QString code,
                                                     QString password, QString realname,
                                                     QString repass) = 0;
    // type 1: sign-in, 2: registration. The reply's data.
    virtual QCoro::Task<QJsonObject> sendCode(QString account, int type) = 0;
    // Never fails; ends when the local session is cleared. The local chats
    // stay for the next sign-in of the same user.
    virtual QCoro::Task<> logout() = 0;
    virtual QCoro::Task<AccountSwitchResult> switchAccount(QString userId) = 0;
    // The configuration in force afterwards; never fails for a request error.
    virtual QCoro::Task<GlobalConfig> refreshGlobalConfig() = 0;
};

// Made for the main window only.
extern const Provider<SessionService> sessionServiceProvider;

} // namespace tessaro
