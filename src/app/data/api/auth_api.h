#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace tessaro {

class ApiClient;

// The messaging server's public paths: sign-in and sign-out, device and group
// binding of the WebSocket client, registration, verification codes and the
// global configuration. Callers build the bodies; this class only picks the
// path, the client call (which fixes the result's shape) and whether a
// failure raises a notice. The capital "P" of login, logout and bindUid is
// part of the server's interface.
class AuthApi {
public:
    explicit AuthApi(ApiClient& client) : client_(client) {}

    // {"account", "password", "code", "client_id", "rememberMe"}; data holds
    // "authToken" and "userInfo".
    QCoro::Task<QJsonObject> login(QJsonObject body);
    // {"client_id"}; no notice.
    QCoro::Task<QJsonObject> logout(QJsonObject body);
    // {"client_id", "user_id", "cid"}; no notice.
    QCoro::Task<> bindUid(QJsonObject body);
    // {"account", "realname", "password", "repass", "code"}.
    QCoro::Task<QJsonObject> registerAccount(QJsonObject body);
    // {"account", "type"}.
    QCoro::Task<QJsonObject> sendCode(QJsonObject body);
    // The same path for the account screens, which show the server's own
    // text: msg, "" when absent; no notice.
    QCoro::Task<QString> sendCodeMessage(QJsonObject body);
    // No body; data is the global configuration; no notice.
    QCoro::Task<QJsonObject> getSystemInfo();
    // {"client_id", "group_id"}; no notice.
    QCoro::Task<> bindGroup(QJsonObject body);

private:
    ApiClient& client_;
};

// The window's endpoints over its ApiClient.
extern const Provider<AuthApi> authApiProvider;

} // namespace tessaro
