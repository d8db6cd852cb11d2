#pragma once

#include "core/util/clock.h"
#include "data/db/app_database.h"
#include "data/db/db_contacts_companion.h"
#include "data/db/sql_watch.h"
#include "data/model/contact.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

namespace tessaro {

// The operations on db_contacts, the cache of the user's friends (kind 0),
// groups (kind 1) and system accounts (kind 2) as the server lists them: the
// contact lists the user sees (watched queries) and the writes of the
// contacts repository.
//
// A small handle over the database and the clock that stamps updated_at;
// both must outlive it. Every call is handed to the database's worker before
// it returns, so the handle itself may go while its calls are still running.
// Database errors reach the caller unchanged; writes to an id without a row
// change nothing and report nothing.
class ContactDao {
public:
    using Watch = SqlWatch<QList<Contact>>;
    using OnChange = std::function<void(const QList<Contact>&)>;

    ContactDao(AppDatabase& db, const Clock& clock);

    // Inserts the contact, or overwrites every column of the row with that id
    // (the kind included). A contact without an id writes nothing.
    QCoro::Task<> upsertContact(const Contact& contact);
    // Writes the present columns, and updated_at = now (whatever the
    // companion holds for it), into the row with that id.
    QCoro::Task<> patchContact(const QString& id, const DbContactsCompanion& changes);
    QCoro::Task<> deleteContact(const QString& id);
    // Every row, sorted: first once, then after every committed change of the
    // table that changes the result.
    [[nodiscard]] Watch watchContacts(OnChange onChange = {});
    // The friends, groups or system accounts of watchContacts, in its order.
    // Each delivers whenever the table's content changes, also when the
    // change concerns another kind.
    [[nodiscard]] Watch watchFriends(OnChange onChange = {});
    [[nodiscard]] Watch watchGroups(OnChange onChange = {});
    [[nodiscard]] Watch watchSystems(OnChange onChange = {});
    // Replaces the rows of the given kinds by the listed contacts of those
    // kinds, in one transaction; contacts without an id or of another kind
    // are ignored, rows of other kinds stay. When no contact is left nothing
    // changes and that is logged.
    QCoro::Task<> syncContacts(const QList<Contact>& contacts, const QSet<qint64>& kinds);
    QCoro::Task<> clearContacts();

    static constexpr qint64 kFriend = 0;
    static constexpr qint64 kGroup = 1;
    static constexpr qint64 kSystem = 2;

    // By kind, then name_py, then id; texts by their UTF-16 code units (upper
    // case before lower case, no locale rules).
    [[nodiscard]] static QList<Contact> byGroupThenName(const SqlRows& rows);

    // The statements written here (inserts and updates are made from the
    // table's description), for checking their query plans.
    [[nodiscard]] static const QString& selectAllSql();
    [[nodiscard]] static const QString& deleteByIdSql();
    [[nodiscard]] static const QString& deleteUnlistedSql();
    [[nodiscard]] static const QString& deleteAllSql();

private:
    [[nodiscard]] Watch watchKind(qint64 kind, OnChange onChange);

    AppDatabase& db_;
    const Clock& clock_;
};

} // namespace tessaro
