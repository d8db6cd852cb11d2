#include "data/db/db_conversation.h"

#include "data/db/record_text.h"

namespace tessaro {

using detail::jsonValue;

DbConversation DbConversation::fromRow(const SqlRow& row)
{
    DbConversation r;
    r.id = row.text(QStringLiteral("id"));
    r.displayName = row.text(QStringLiteral("display_name"));
    r.avatar = row.text(QStringLiteral("avatar"));
    r.lastContent = row.text(QStringLiteral("last_content"));
    r.lastSendTime = row.int64(QStringLiteral("last_send_time"));
    r.lastType = row.text(QStringLiteral("last_type"));
    r.isGroup = row.int64(QStringLiteral("is_group"));
    r.unread = row.int64(QStringLiteral("unread"));
    r.isAt = row.int64(QStringLiteral("is_at"));
    r.isTop = row.int64(QStringLiteral("is_top"));
    r.isNotice = row.int64(QStringLiteral("is_notice"));
    r.role = row.int64(QStringLiteral("role"));
    r.depId = row.int64(QStringLiteral("dep_id"));
    r.isOnline = row.int64(QStringLiteral("is_online"));
    r.draft = row.text(QStringLiteral("draft"));
    r.extra = row.text(QStringLiteral("extra"));
    r.updatedAt = row.int64(QStringLiteral("updated_at"));
    return r;
}

QString DbConversation::toDebugString() const
{
    return detail::RecordText(u"DbConversation")
        .add(u"id", id)
        .add(u"displayName", displayName)
        .add(u"avatar", avatar)
        .add(u"lastContent", lastContent)
        .add(u"lastSendTime", lastSendTime)
        .add(u"lastType", lastType)
        .add(u"isGroup", isGroup)
        .add(u"unread", unread)
        .add(u"isAt", isAt)
        .add(u"isTop", isTop)
        .add(u"isNotice", isNotice)
        .add(u"role", role)
        .add(u"depId", depId)
        .add(u"isOnline", isOnline)
        .add(u"draft", draft)
        .add(u"extra", extra)
        .add(u"updatedAt", updatedAt)
        .finish();
}

QJsonObject DbConversation::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), jsonValue(id)},
        {QStringLiteral("displayName"), jsonValue(displayName)},
        {QStringLiteral("avatar"), jsonValue(avatar)},
        {QStringLiteral("lastContent"), jsonValue(lastContent)},
        {QStringLiteral("lastSendTime"), jsonValue(lastSendTime)},
        {QStringLiteral("lastType"), jsonValue(lastType)},
        {QStringLiteral("isGroup"), jsonValue(isGroup)},
        {QStringLiteral("unread"), jsonValue(unread)},
        {QStringLiteral("isAt"), jsonValue(isAt)},
        {QStringLiteral("isTop"), jsonValue(isTop)},
        {QStringLiteral("isNotice"), jsonValue(isNotice)},
        {QStringLiteral("role"), jsonValue(role)},
        {QStringLiteral("depId"), jsonValue(depId)},
        {QStringLiteral("isOnline"), jsonValue(isOnline)},
        {QStringLiteral("draft"), jsonValue(draft)},
        {QStringLiteral("extra"), jsonValue(extra)},
        {QStringLiteral("updatedAt"), jsonValue(updatedAt)},
    };
}

} // namespace tessaro
