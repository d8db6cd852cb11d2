#include "data/db/db_message.h"

#include "data/db/record_text.h"

namespace tessaro {

using detail::jsonValue;

DbMessage DbMessage::fromRow(const SqlRow& row)
{
    DbMessage r;
    r.localId = row.int64(QStringLiteral("local_id"));
    r.serverId = row.optInt64(QStringLiteral("server_id"));
    r.msgId = row.optText(QStringLiteral("msg_id"));
    r.clientId = row.optText(QStringLiteral("client_id"));
    r.status = row.text(QStringLiteral("status"));
    r.conversationId = row.text(QStringLiteral("conversation_id"));
    r.fromUserId = row.text(QStringLiteral("from_user_id"));
    r.fromUserName = row.text(QStringLiteral("from_user_name"));
    r.fromUserAvatar = row.text(QStringLiteral("from_user_avatar"));
    r.toContactId = row.text(QStringLiteral("to_contact_id"));
    r.toUser = row.text(QStringLiteral("to_user"));
    r.type = row.text(QStringLiteral("type"));
    r.content = row.text(QStringLiteral("content"));
    r.sendTime = row.int64(QStringLiteral("send_time"));
    r.atUsers = row.text(QStringLiteral("at_users"));
    r.ext = row.text(QStringLiteral("ext"));
    r.isGroup = row.int64(QStringLiteral("is_group"));
    r.isRead = row.int64(QStringLiteral("is_read"));
    r.isUndo = row.int64(QStringLiteral("is_undo"));
    r.isMobile = row.int64(QStringLiteral("is_mobile"));
    r.extra = row.text(QStringLiteral("extra"));
    return r;
}

QString DbMessage::toDebugString() const
{
    return detail::RecordText(u"DbMessage")
        .add(u"localId", localId)
        .add(u"serverId", serverId)
        .add(u"msgId", msgId)
        .add(u"clientId", clientId)
        .add(u"status", status)
        .add(u"conversationId", conversationId)
        .add(u"fromUserId", fromUserId)
        .add(u"fromUserName", fromUserName)
        .add(u"fromUserAvatar", fromUserAvatar)
        .add(u"toContactId", toContactId)
        .add(u"toUser", toUser)
        .add(u"type", type)
        .add(u"content", content)
        .add(u"sendTime", sendTime)
        .add(u"atUsers", atUsers)
        .add(u"ext", ext)
        .add(u"isGroup", isGroup)
        .add(u"isRead", isRead)
        .add(u"isUndo", isUndo)
        .add(u"isMobile", isMobile)
        .add(u"extra", extra)
        .finish();
}

QJsonObject DbMessage::toJson() const
{
    return QJsonObject{
        {QStringLiteral("localId"), jsonValue(localId)},
        {QStringLiteral("serverId"), jsonValue(serverId)},
        {QStringLiteral("msgId"), jsonValue(msgId)},
        {QStringLiteral("clientId"), jsonValue(clientId)},
        {QStringLiteral("status"), jsonValue(status)},
        {QStringLiteral("conversationId"), jsonValue(conversationId)},
        {QStringLiteral("fromUserId"), jsonValue(fromUserId)},
        {QStringLiteral("fromUserName"), jsonValue(fromUserName)},
        {QStringLiteral("fromUserAvatar"), jsonValue(fromUserAvatar)},
        {QStringLiteral("toContactId"), jsonValue(toContactId)},
        {QStringLiteral("toUser"), jsonValue(toUser)},
        {QStringLiteral("type"), jsonValue(type)},
        {QStringLiteral("content"), jsonValue(content)},
        {QStringLiteral("sendTime"), jsonValue(sendTime)},
        {QStringLiteral("atUsers"), jsonValue(atUsers)},
        {QStringLiteral("ext"), jsonValue(ext)},
        {QStringLiteral("isGroup"), jsonValue(isGroup)},
        {QStringLiteral("isRead"), jsonValue(isRead)},
        {QStringLiteral("isUndo"), jsonValue(isUndo)},
        {QStringLiteral("isMobile"), jsonValue(isMobile)},
        {QStringLiteral("extra"), jsonValue(extra)},
    };
}

} // namespace tessaro
