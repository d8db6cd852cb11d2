/*
 * Keeps the local contact cache: contacts become rows for the writes, and rows become sorted lists
 * for the watches. The watches share one SELECT over the whole table and leave sorting and the
 * choice of kind to code. Each write hands the database a lambda that owns copies of its data, so
 * neither the caller's arguments nor this object are needed once the call has returned.
 */
#include "data/db/contact_dao.h"

#include "core/util/log.h"
#include "data/db/contact_rows.h"
#include "data/db/sql_helpers.h"

#include <algorithm>

namespace tessaro {
namespace {

// Gives the plain, non-coroutine writes below a task to return when there is nothing to write.
QCoro::Task<> finished()
{
    co_return;
}

// Code unit by code unit, whatever Qt's own comparison does with surrogates.
int compareUnits(const QString& a, const QString& b)
{
    const auto* pa = a.utf16();
    const auto* pb = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    // Surrogates compare as they stand: U+1F600 starts with the unit 0xD83D and so sorts before
    // U+FF21, although its code point is higher.
    for (qsizetype i = 0; i < n; ++i)
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    // When one text is the start of the other, the shorter goes first: "li" before "lin", and an
    // empty name before any other.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The id settles equal names, so the list does not depend on the order in which the unsorted
// SELECT returns its rows.
bool listedBefore(const Contact& a, const Contact& b)
{
    if (a.isGroup != b.isGroup)
        return a.isGroup < b.isGroup;
    if (const int byName = compareUnits(a.namePy, b.namePy); byName != 0)
        return byName < 0;
    return compareUnits(a.id, b.id) < 0;
}

QList<Contact> ofKind(QList<Contact> contacts, qint64 kind)
{
    // Removal keeps the order of what remains, so a sorted list stays sorted.
    contacts.removeIf([kind](const Contact& c) { return c.isGroup != kind; });
    return contacts;
}

} // namespace

ContactDao::ContactDao(AppDatabase& db, const Clock& clock) : db_(db), clock_(clock) {}

const QString& ContactDao::selectAllSql()
{
    // No ORDER BY: the order's text comparison is done in code.
    static const QString sql = QStringLiteral("SELECT * FROM db_contacts");
    return sql;
}

const QString& ContactDao::deleteByIdSql()
{
    static const QString sql = QStringLiteral("DELETE FROM db_contacts WHERE id = ?");
    return sql;
}

const QString& ContactDao::deleteUnlistedSql()
{
    // Kinds and kept ids travel as one JSON parameter each: a server list may
    // hold more ids than a statement may have parameters.
    static const QString sql =
        QStringLiteral("DELETE FROM db_contacts WHERE is_group IN (SELECT value FROM json_each(?)) "
                       "AND id NOT IN (SELECT value FROM json_each(?))");
    return sql;
}

const QString& ContactDao::deleteAllSql()
{
    static const QString sql = QStringLiteral("DELETE FROM db_contacts");
    return sql;
}

QList<Contact> ContactDao::byGroupThenName(const SqlRows& rows)
{
    QList<Contact> contacts = ContactRows::fromRows(rows);
    std::stable_sort(contacts.begin(), contacts.end(), listedBefore);
    return contacts;
}

QCoro::Task<> ContactDao::upsertContact(const Contact& contact)
{
    if (contact.id.isEmpty())
        return finished();
    // The row is built here, while the reference is valid, so updated_at is the time of the call
    // and not of the write.
    return db_.run([row = ContactRows::toCompanion(contact, clock_)](SqlConnection& c) {
        c.insert(row, OnConflict::UpdateAll);
    });
}

QCoro::Task<> ContactDao::patchContact(const QString& id, const DbContactsCompanion& changes)
{
    DbContactsCompanion stamped = changes;
    stamped.updatedAt = clock_.nowMs();
    return db_.run([id, stamped = std::move(stamped)](SqlConnection& c) {
        c.update(stamped, QStringLiteral("id"), id);
    });
}

QCoro::Task<> ContactDao::deleteContact(const QString& id)
{
    return db_.run([id](SqlConnection& c) { c.execute(deleteByIdSql(), {id}); });
}

ContactDao::Watch ContactDao::watchContacts(OnChange onChange)
{
    return db_.watch<QList<Contact>>({selectAllSql(), {}, {AppDatabase::dbContacts().name()}},
                                     &ContactDao::byGroupThenName, std::move(onChange));
}

ContactDao::Watch ContactDao::watchKind(qint64 kind, OnChange onChange)
{
    return db_.watch<QList<Contact>>(
        {selectAllSql(), {}, {AppDatabase::dbContacts().name()}},
        [kind](const SqlRows& rows) { return ofKind(byGroupThenName(rows), kind); },
        std::move(onChange));
}

ContactDao::Watch ContactDao::watchFriends(OnChange onChange)
{
    return watchKind(kFriend, std::move(onChange));
}

ContactDao::Watch ContactDao::watchGroups(OnChange onChange)
{
    return watchKind(kGroup, std::move(onChange));
}

ContactDao::Watch ContactDao::watchSystems(OnChange onChange)
{
    return watchKind(kSystem, std::move(onChange));
}

QCoro::Task<> ContactDao::syncContacts(const QList<Contact>& contacts, const QSet<qint64>& kinds)
{
    QList<DbContactsCompanion> rows;
    QStringList kept;
    for (const Contact& contact : contacts) {
        if (contact.id.isEmpty() || !kinds.contains(contact.isGroup))
            continue;
        rows.append(ContactRows::toCompanion(contact, clock_));
        kept.append(contact.id);
    }
    // Also reached when the list held contacts but the filter dropped them all. Without this
    // return the kept list would be empty, NOT IN would hold for each id, and the delete would
    // remove all rows of the given kinds.
    if (rows.isEmpty()) {
        logEvent(logtag::contacts, u"服务端返回空列表，保留本地缓存（不清空通讯录）");
        return finished();
    }
    QList<qint64> kindList(kinds.cbegin(), kinds.cend());
    // A set has no fixed order; sorting gives the same kinds the same parameter text each time.
    std::sort(kindList.begin(), kindList.end());
    return db_.transaction([rows = std::move(rows), kinds = jsonIdList(kindList),
                            kept = jsonIdList(kept)](SqlConnection& c) {
        for (const DbContactsCompanion& row : rows)
            c.insert(row, OnConflict::UpdateAll);
        // Example: kinds {0, 1}, stored friends a and b, group g and system account s, listed a
        // and g. Only b is deleted, as s is of kind 2. A contact skipped above for its kind is not
        // in the kept ids, so an older row of it under a synced kind goes too.
        c.execute(deleteUnlistedSql(), {kinds, kept});
    });
}

QCoro::Task<> ContactDao::clearContacts()
{
    return db_.run([](SqlConnection& c) { c.execute(deleteAllSql()); });
}

} // namespace tessaro
