#pragma once

#include "core/net/api_response.h"
#include "core/net/session_stamp.h"
#include "core/platform/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace tessaro {

class ApiClient;

// Calls under "/enterprise/group/". Callers build the bodies; this class only
// picks the path, the client call and whether a failure raises a notice.
class GroupApi {
public:
    explicit GroupApi(ApiClient& client) : client_(client) {}

    // The session of this moment, for work that posts once it has written
    // the store, and whether it has ended since.
    [[nodiscard]] SessionStamp sessionStamp() const;
    [[nodiscard]] bool sessionEnded(const SessionStamp& session) const;

    // {"user_ids"}: data is the new group; no notice, the caller says why.
    QCoro::Task<QJsonObject> add(QJsonObject body);
    // {"id", "user_ids"}
    QCoro::Task<> addUser(QJsonObject body);
    // {"id", "user_id", "is_black"}: removes a member, or leaves the group
    // with the user's own id.
    QCoro::Task<> removeUser(QJsonObject body);
    // {"id"}: disbands the group.
    QCoro::Task<> removeGroup(QJsonObject body);
    // {"id", "displayName"}
    QCoro::Task<> editName(QJsonObject body);
    // {"id", "notice"}
    QCoro::Task<> setNotice(QJsonObject body);
    // {"id", "setting"}
    QCoro::Task<QJsonObject> groupSetting(QJsonObject body);
    // {"id", "user_id", "noSpeakDay", "noSpeakTimer"}
    QCoro::Task<> setNoSpeak(QJsonObject body);
    // {"id", "user_id", "role"}
    QCoro::Task<> setManager(QJsonObject body);
    // {"id", "user_id"}
    QCoro::Task<> changeOwner(QJsonObject body);
    // {"id"}
    QCoro::Task<> clearMessage(QJsonObject body, std::optional<SessionStamp> session = std::nullopt);
    // {"group_id"}; the caller chooses whether a failure raises a notice.
    QCoro::Task<QJsonObject> groupInfo(QJsonObject body, bool notify);
    // {"group_id", "inviteUid"}
    QCoro::Task<QJsonObject> joinGroup(QJsonObject body);
    // {"group_id"}: the members, without or with the server's total.
    QCoro::Task<QList<QJsonObject>> userListMaps(QJsonObject body);
    QCoro::Task<ApiPage> userListPage(QJsonObject body);

private:
    ApiClient& client_;
};

extern const Provider<GroupApi> groupApiProvider;

} // namespace tessaro
