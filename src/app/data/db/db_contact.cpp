#include "data/db/db_contact.h"

#include "data/db/record_text.h"

namespace tessaro {

using detail::jsonValue;

DbContact DbContact::fromRow(const SqlRow& row)
{
    DbContact r;
    r.id = row.text(QStringLiteral("id"));
    r.displayName = row.text(QStringLiteral("display_name"));
    r.realName = row.text(QStringLiteral("real_name"));
    r.avatar = row.text(QStringLiteral("avatar"));
    r.isGroup = row.int64(QStringLiteral("is_group"));
    r.indexLetter = row.text(QStringLiteral("index_letter"));
    r.namePy = row.text(QStringLiteral("name_py"));
    r.account = row.text(QStringLiteral("account"));
    r.isOnline = row.int64(QStringLiteral("is_online"));
    r.role = row.int64(QStringLiteral("role"));
    r.ownerId = row.text(QStringLiteral("owner_id"));
    r.extra = row.text(QStringLiteral("extra"));
    r.updatedAt = row.int64(QStringLiteral("updated_at"));
    return r;
}

QString DbContact::toDebugString() const
{
    return detail::RecordText(u"DbContact")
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
        .finish();
}

QJsonObject DbContact::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), jsonValue(id)},
        {QStringLiteral("displayName"), jsonValue(displayName)},
        {QStringLiteral("realName"), jsonValue(realName)},
        {QStringLiteral("avatar"), jsonValue(avatar)},
        {QStringLiteral("isGroup"), jsonValue(isGroup)},
        {QStringLiteral("indexLetter"), jsonValue(indexLetter)},
        {QStringLiteral("namePy"), jsonValue(namePy)},
        {QStringLiteral("account"), jsonValue(account)},
        {QStringLiteral("isOnline"), jsonValue(isOnline)},
        {QStringLiteral("role"), jsonValue(role)},
        {QStringLiteral("ownerId"), jsonValue(ownerId)},
        {QStringLiteral("extra"), jsonValue(extra)},
        {QStringLiteral("updatedAt"), jsonValue(updatedAt)},
    };
}

} // namespace tessaro
