#include "data/db/db_messages_companion.h"

#include "data/db/app_database.h"
#include "data/db/record_text.h"

namespace tessaro {

const SqlTable& DbMessagesCompanion::table()
{
    return AppDatabase::dbMessages();
}

SqlAssignments DbMessagesCompanion::toAssignments() const
{
    SqlAssignments values;
    values.reserve(21);
    auto add = [&values](const QString& column, const auto& value) {
        if (value.present())
            values.append({column, SqlValue(value.get())});
    };
    add(QStringLiteral("local_id"), localId);
    add(QStringLiteral("server_id"), serverId);
    add(QStringLiteral("msg_id"), msgId);
    add(QStringLiteral("client_id"), clientId);
    add(QStringLiteral("status"), status);
    add(QStringLiteral("conversation_id"), conversationId);
    add(QStringLiteral("from_user_id"), fromUserId);
    add(QStringLiteral("from_user_name"), fromUserName);
    add(QStringLiteral("from_user_avatar"), fromUserAvatar);
    add(QStringLiteral("to_contact_id"), toContactId);
    add(QStringLiteral("to_user"), toUser);
    add(QStringLiteral("type"), type);
    add(QStringLiteral("content"), content);
    add(QStringLiteral("send_time"), sendTime);
    add(QStringLiteral("at_users"), atUsers);
    add(QStringLiteral("ext"), ext);
    add(QStringLiteral("is_group"), isGroup);
    add(QStringLiteral("is_read"), isRead);
    add(QStringLiteral("is_undo"), isUndo);
    add(QStringLiteral("is_mobile"), isMobile);
    add(QStringLiteral("extra"), extra);
    return values;
}

QString DbMessagesCompanion::toDebugString() const
{
    return detail::RecordText(u"DbMessagesCompanion")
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

} // namespace tessaro
