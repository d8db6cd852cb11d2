#include "data/db/db_conversations_companion.h"

#include "data/db/app_database.h"
#include "data/db/record_text.h"

namespace tessaro {

const SqlTable& DbConversationsCompanion::table()
{
    return AppDatabase::dbConversations();
}

SqlAssignments DbConversationsCompanion::toAssignments() const
{
    SqlAssignments values;
    values.reserve(18);
    auto add = [&values](const QString& column, const auto& value) {
        if (value.present())
            values.append({column, SqlValue(value.get())});
    };
    add(QStringLiteral("id"), id);
    add(QStringLiteral("display_name"), displayName);
    add(QStringLiteral("avatar"), avatar);
    add(QStringLiteral("last_content"), lastContent);
    add(QStringLiteral("last_send_time"), lastSendTime);
    add(QStringLiteral("last_type"), lastType);
    add(QStringLiteral("is_group"), isGroup);
    add(QStringLiteral("unread"), unread);
    add(QStringLiteral("is_at"), isAt);
    add(QStringLiteral("is_top"), isTop);
    add(QStringLiteral("is_notice"), isNotice);
    add(QStringLiteral("role"), role);
    add(QStringLiteral("dep_id"), depId);
    add(QStringLiteral("is_online"), isOnline);
    add(QStringLiteral("draft"), draft);
    add(QStringLiteral("extra"), extra);
    add(QStringLiteral("updated_at"), updatedAt);
    add(QStringLiteral("rowid"), rowid);
    return values;
}

QString DbConversationsCompanion::toDebugString() const
{
    return detail::RecordText(u"DbConversationsCompanion")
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
        .add(u"rowid", rowid)
        .finish();
}

} // namespace tessaro
