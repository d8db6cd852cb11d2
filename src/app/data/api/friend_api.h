#pragma once

#include "core/net/api_response.h"

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace tessaro {

class ApiClient;

// Calls under "/enterprise/friend/". Apart from the list of applications,
// every call raises no notice and gives the server's msg ("" when absent):
// the callers show that text or the failure themselves.
class FriendApi {
public:
    explicit FriendApi(ApiClient& client) : client_(client) {}

    // {"page", "limit", "is_mine"}: friend applications with the total.
    QCoro::Task<ApiPage> applyPage(QJsonObject body);
    // {"user_id", "remark"}
    QCoro::Task<QString> add(QJsonObject body);
    // {"friend_id", "status"}: 1 accepts, 0 refuses.
    QCoro::Task<QString> acceptApply(QJsonObject body);
    // {"id", "is_black"}
    QCoro::Task<QString> del(QJsonObject body);
    // {"friend_id", "nickname"}
    QCoro::Task<QString> setNickname(QJsonObject body);

private:
    QCoro::Task<QString> postMessage(QStringView name, QJsonObject body);

    ApiClient& client_;
};

extern const Provider<FriendApi> friendApiProvider;

} // namespace tessaro
