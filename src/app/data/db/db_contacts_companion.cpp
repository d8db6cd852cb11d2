#include "data/db/db_contacts_companion.h"

#include "data/db/app_database.h"
#include "data/db/record_text.h"

namespace tessaro {

const SqlTable& DbContactsCompanion::table()
{
    return AppDatabase::dbContacts();
}

SqlAssignments DbContactsCompanion::toAssignments() const
{
    SqlAssignments values;
    values.reserve(14);
    auto add = [&values](const QString& column, const auto& value) {
        if (value.present())
            values.append({column, SqlValue(value.get())});
    };
    add(QStringLiteral("id"), id);
    add(QStringLiteral("display_name"), displayName);
    add(QStringLiteral("real_name"), realName);
    add(QStringLiteral("avatar"), avatar);
    add(QStringLiteral("is_group"), isGroup);
    add(QStringLiteral("index_letter"), indexLetter);
    add(QStringLiteral("name_py"), namePy);
    add(QStringLiteral("account"), account);
    add(QStringLiteral("is_online"), isOnline);
    add(QStringLiteral("role"), role);
    add(QStringLiteral("owner_id"), ownerId);
    add(QStringLiteral("extra"), extra);
    add(QStringLiteral("updated_at"), updatedAt);
    add(QStringLiteral("rowid"), rowid);
    return values;
}

QString DbContactsCompanion::toDebugString() const
{
    return detail::RecordText(u"DbContactsCompanion")
        .add(u"id", id)
        .add(u"displayName", displayName)
        .add(u"realName", realName)
        .add(u"avatar", avatar)
        .add(u"isGroup", isGroup)
        .add(u"indexLetter", indexLetter)
        .add(u"namePy", namePy)
        .add(u"account", account)
        .add(u"isOnline", isOnline)
        .add(u"role", role)
        .add(u"ownerId", ownerId)
        .add(u"extra", extra)
        .add(u"updatedAt", updatedAt)
        .add(u"rowid", rowid)
        .finish();
}

} // namespace tessaro
