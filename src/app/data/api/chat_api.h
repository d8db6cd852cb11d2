#pragma once

#include "core/net/api_client.h"
#include "core/net/api_response.h"

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tessaro {

// Every call under "/enterprise/im/" and the chat file upload. Callers build
// the bodies; this class only picks the path, the client call (which fixes
// the shape of the result) and whether a failure raises a notice. Every
// failure is thrown as the client's ApiException, after the notice when
// notices are on.
class ChatApi {
public:
    explicit ChatApi(ApiClient& client) : client_(client) {}

    // The session of this moment, for a send that posts once its row is written.
    [[nodiscard]] SessionStamp sessionStamp() const { return client_.sessionStamp(); }

    // The outgoing payload; data is the message as the server stored it.
    // Not sent once the session of the send's start has ended.
    QCoro::Task<QJsonObject> sendMessage(QJsonObject payload,
                                         std::optional<SessionStamp> session = std::nullopt);
    // The same payload with a file: the form's "message" is the payload as
    // JSON text and its "file" the file at filePath, sent as fileName.
    QCoro::Task<QJsonObject> uploadFile(QJsonObject payload, QString filePath, QString fileName,
                                        ApiClient::Progress onProgress = {},
                                        std::optional<SessionStamp> session = std::nullopt);

    // The call subsystems' two paths; no notices.
    QCoro::Task<QJsonObject> sendToMsg(QJsonObject signal);
    // The reply's data as it came: a map with "iceServers", or the list itself.
    QCoro::Task<QJsonValue> turnCredentials();

    // {"token"}: confirms a sign-in by QR code; the server's msg, no notice.
    QCoro::Task<QString> tokenLoginMessage(QJsonObject body);

    // Calls that take a session are not sent once the session of the work
    // they belong to (one that wrote the store first) has ended.
    // {"id", "is_top", "is_group"}
    QCoro::Task<> setChatTop(QJsonObject body, std::optional<SessionStamp> session = std::nullopt);
    // {"id", "is_notice", "is_group"}
    QCoro::Task<> isNotice(QJsonObject body, std::optional<SessionStamp> session = std::nullopt);
    // {"toContactId"}; no notice.
    QCoro::Task<> readAtMsg(QJsonObject body, std::optional<SessionStamp> session = std::nullopt);
    // {"id", "msg_id"}, each only when known; not sent once the session the
    // action began in has ended.
    QCoro::Task<> delMessage(QJsonObject body, std::optional<SessionStamp> session = std::nullopt);
    QCoro::Task<> undoMessage(QJsonObject body, std::optional<SessionStamp> session = std::nullopt);
    // {"user_ids", "msg_id"}
    QCoro::Task<> forwardMessage(QJsonObject body);
    // {"toContactId", "is_group", "fromUser", "messages"}; no notice.
    QCoro::Task<> setMsgIsRead(QJsonObject body,
                               std::optional<SessionStamp> session = std::nullopt);

    // {"is_group", "toContactId", "last_id", "page", "limit"}: the chat history.
    QCoro::Task<QList<QJsonObject>> getMessageList(QJsonObject body,
                                                   std::optional<SessionStamp> session = std::nullopt);
    // {"toContactId", "is_group", "type", "keywords", "page", "limit"}: the
    // history search, with the server's total.
    QCoro::Task<ApiPage> getMessageListPage(QJsonObject body);
    // {"msg_id", "is_group", "direction"}
    QCoro::Task<QList<QJsonObject>> getMessageContextList(QJsonObject body);

    // Conversations, friends with the system accounts, groups; each posts {}.
    QCoro::Task<QList<QJsonObject>> getContacts(std::optional<SessionStamp> session = std::nullopt);
    QCoro::Task<QList<QJsonObject>> getFriendList(std::optional<SessionStamp> session = std::nullopt);
    QCoro::Task<QList<QJsonObject>> getGroupList(std::optional<SessionStamp> session = std::nullopt);

    // {"user_id"} and, for a user seen inside a group, "group_id".
    QCoro::Task<QJsonObject> getUserInfo(QJsonObject body);
    // {"keywords"}
    QCoro::Task<QList<QJsonObject>> searchUser(QJsonObject body);
    // {"id", "is_group"}
    QCoro::Task<> delChat(QJsonObject body, std::optional<SessionStamp> session = std::nullopt);
    // {"realname", "email", "sex", "motto"}
    QCoro::Task<> updateUserInfo(QJsonObject body);

    // The account screens show the server's own text: msg, no notice.
    // {"password", "code", "originalPassword"}
    QCoro::Task<QString> editPasswordMessage(QJsonObject body);
    // {"account", "code", "newCode"}
    QCoro::Task<QString> editAccountMessage(QJsonObject body);
    // {"password"}
    QCoro::Task<QString> deleteAccountMessage(QJsonObject body);

private:
    ApiClient& client_;
};

extern const Provider<ChatApi> chatApiProvider;

} // namespace tessaro
