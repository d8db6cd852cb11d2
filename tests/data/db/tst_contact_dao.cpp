/*
 * These tests run ContactDao against a database in a temporary directory, with a fake clock, and
 * are rebuilt for every data row. Short texts such as "f1 0" become contacts, go through the DAO
 * as awaited tasks, and are checked in two ways: by reading the raw table as JSON rows and by
 * looking at what the watches delivered. Because watches deliver asynchronously, a test calls
 * barrier after a write and before it reads a watch or a delivery count. Timestamps come from the
 * fake clock alone, so whole rows can be compared exactly.
 */
#include "dao_test_util.h"
#include "data/db/app_database.h"
#include "data/db/contact_dao.h"
#include "data/db/contact_rows.h"
#include "data/db/sql_error.h"
#include "data/model/model_json.h"
#include "fake_scheduler.h"
#include "log_capture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(tessaro::SqlValue)

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::barrier;
using tessaro::test::jsonObject;

namespace {

// The expected rows below spell this same time as 1700000000000 in JSON text, so the two must
// change together.
constexpr qint64 kNow = 1'700'000'000'000;
// The sync tests count captured log lines holding this exact text, which says that the server
// returned an empty list and the local cache is kept. It must match the DAO's message character
// for character.
const QString kEmptyListLine =
    QStringLiteral("[通讯录] 服务端返回空列表，保留本地缓存（不清空通讯录）");

// Turning a contact into JSON lets one QCOMPARE cover all these fields at once. A field left out
// here would go unchecked by the tests that compare through it.
QJsonObject fieldsOf(const Contact& c)
{
    return QJsonObject{
        {"id", c.id},         {"displayName", c.displayName}, {"realName", c.realName},
        {"avatar", c.avatar}, {"isGroup", c.isGroup},         {"indexLetter", c.indexLetter},
        {"namePy", c.namePy}, {"account", c.account},         {"isOnline", c.isOnline},
        {"role", c.role},     {"ownerId", c.ownerId},         {"extra", c.extra},
    };
}

// The base is taken by value, so the caller's object stays as it was. A key in changes replaces
// the one in base or is added, so a misspelled column name in the test data makes the comparison
// fail rather than pass.
QJsonObject overlaid(QJsonObject base, const QJsonObject& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// The expected base when no row was stored beforehand. Its extra is an empty text while the DAO
// writes "{}", which is why the cases that insert a new row also list extra as a change.
QJsonObject defaultRow()
{
    return jsonObject(R"({"id":"","display_name":"","real_name":"","avatar":"","is_group":0,
        "index_letter":"","name_py":"","account":"","is_online":0,"role":0,"owner_id":"",
        "extra":"","updated_at":0})");
}

// "id kind" or "id kind name": a contact of that kind whose display name is
// the name (or "name of <id>").
Contact contact(const QString& entry)
{
    // Empty parts are kept, so " 0" gives an empty id with kind 0, which the tests use for
    // contacts without an id. A missing kind reads as 0, and a name ends at the next space.
    const QStringList parts = entry.split(u' ');
    Contact c;
    c.id = parts.value(0);
    c.isGroup = parts.value(1).toLongLong();
    // The default name depends on the id alone, so building the same entry twice gives equal
    // contacts. The tests that expect no delivery after rewriting stored values rely on this.
    c.displayName = parts.size() > 2 ? parts.at(2) : QStringLiteral("name of ") + c.id;
    return c;
}

QList<Contact> contacts(const QStringList& entries)
{
    QList<Contact> list;
    for (const QString& entry : entries)
        list.append(contact(entry));
    return list;
}

// "id kind" of each contact.
QStringList entriesOf(const QList<Contact>& list)
{
    // The display name is left out, so the result compares directly with expectations written as
    // "id kind".
    QStringList entries;
    for (const Contact& c : list)
        entries.append(c.id + u' ' + QString::number(c.isGroup));
    return entries;
}

// The same form for raw table rows, in the order given, so stored rows and contacts can be checked
// against one notation.
QStringList entriesOf(const QList<QJsonObject>& rows)
{
    QStringList entries;
    for (const QJsonObject& row : rows)
        entries.append(row.value(u"id").toString() + u' ' +
                       QString::number(row.value(u"is_group").toInteger()));
    return entries;
}

QStringList idsOf(const QList<Contact>& list)
{
    QStringList ids;
    for (const Contact& c : list)
        ids.append(c.id);
    return ids;
}

// Only the columns named in the JSON are set, and the rest stay absent in the companion. That
// difference is what the patch cases test: absent columns must keep their stored values.
DbContactsCompanion companionOf(const QJsonObject& columns)
{
    DbContactsCompanion c;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        const QString& key = it.key();
        // Just the columns used by the patch cases have a setter. Any other name aborts the run
        // through qFatal, so a new case cannot silently patch less than it says.
        if (key == u"display_name")
            c.displayName = it.value().toString();
        else if (key == u"is_online")
            c.isOnline = it.value().toInteger();
        else if (key == u"updated_at")
            c.updatedAt = it.value().toInteger();
        else
            qFatal("no setter for %s", qPrintable(key));
    }
    return c;
}

} // namespace

// Members are destroyed in reverse order of declaration, so dao_ goes before the database and the
// clock it was built from, and the directory goes last.
class TestContactDao : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<test::FakeClock> clock_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<ContactDao> dao_;

    // Reads the table itself instead of going through a watch, so the checks of stored data do not
    // depend on the DAO's own reading and sorting.
    QList<QJsonObject> rows() { return test::storedRows(*db_, QStringLiteral("db_contacts")); }

    // Each upsert is awaited before the next begins, so new rows enter the table in the order of
    // the list. Expectations given in table order depend on that.
    void store(const QStringList& entries)
    {
        for (const QString& entry : entries)
            awaitTask(dao_->upsertContact(contact(entry)));
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so every case
    // starts with an empty table and the clock at kNow.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        // A failed check here makes Qt Test skip the test function, so no case runs without its
        // directory.
        QVERIFY(dir_->isValid());
        clock_ = std::make_unique<test::FakeClock>(kNow);
        db_ = std::make_unique<AppDatabase>(dir_->path());
        dao_ = std::make_unique<ContactDao>(*db_, *clock_);
    }
    void cleanup()
    {
        // The DAO goes before the database it refers to, and the database before the directory,
        // because QTemporaryDir deletes its files when it is destroyed.
        dao_.reset();
        db_.reset();
        dir_.reset();
    }

    void rowsReadLenientlyAsDefaults_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QJsonObject>("expected");
        // The expected JSON uses the names from fieldsOf and lists only what differs from a
        // default contact, so "{}" means that every field keeps its default.
        const auto row = [](const char* name, const char* select, const char* expected) {
            QTest::newRow(name) << QString::fromUtf8(select) << jsonObject(expected);
        };
        row("only an id", "SELECT 'u1' AS id", R"({"id":"u1"})");
        row("no column at all", "SELECT 1 AS unrelated", "{}");
        // A NULL must read the same as a column that is absent from the result.
        row("NULL everywhere",
            "SELECT NULL AS id, NULL AS display_name, NULL AS is_group, NULL AS name_py, "
            "NULL AS is_online, NULL AS role, NULL AS owner_id, NULL AS extra",
            "{}");
        // Ids are texts in the model, so the number 42 must come out as "42", just like the text
        // in the next case.
        row("ids as numbers", "SELECT 42 AS id, 7 AS owner_id", R"({"id":"42","ownerId":"7"})");
        row("ids as text", "SELECT '42' AS id, '7' AS owner_id", R"({"id":"42","ownerId":"7"})");
        // Numbers stored as text are parsed, with spaces around them ignored: ' 2 ' reads as role
        // 2. Text that is no number falls back to 0 in the case after this.
        row("a kind as text", "SELECT '1' AS is_group, ' 2 ' AS role", R"({"isGroup":1,"role":2})");
        row("a kind that is no number", "SELECT 'group' AS is_group, 'yes' AS is_online", "{}");
        // Extra must be a JSON object. Broken JSON, a list or a bare number gives the default
        // extra instead of an error, so one bad cell does not make the row unreadable.
        row("extra malformed", R"(SELECT '{"a":' AS extra)", "{}");
        row("extra a list where an object belongs", R"(SELECT '[{"a":1}]' AS extra)", "{}");
        row("extra a number", "SELECT 3 AS extra", "{}");
        row("extra an object", R"(SELECT '{"remark":"r","tags":["a"]}' AS extra)",
            R"({"extra":{"remark":"r","tags":["a"]}})");
    }
    void rowsReadLenientlyAsDefaults()
    {
        QFETCH(QString, select);
        QFETCH(QJsonObject, expected);
        // The selects have no FROM clause, so each yields exactly one row and there is a result to
        // dereference. The text is captured by value because the lambda runs within a database
        // task.
        const Contact read = awaitTask(db_->run(
            [select](SqlConnection& c) { return ContactRows::fromRow(*c.selectOne(select)); }));
        QCOMPARE(fieldsOf(read), overlaid(fieldsOf(Contact()), expected));
    }

    void companionsCarryEveryColumn()
    {
        // The server's names differ from the columns: the id comes as group_id and the letter as
        // index. The keys remark and members have no column of their own, so they must survive
        // inside extra.
        const Contact c = Contact::fromServerJson(
            jsonObject(R"({"group_id":"group-7","realname":"Team","avatar":"a.png","is_group":1,
                "index":"T","name_py":"team","account":"acc","is_online":1,"role":2,
                "owner_id":"u9","remark":"r","members":[1,2]})"));
        const DbContactsCompanion row = ContactRows::toCompanion(c, *clock_);
        QCOMPARE(row.updatedAt.get(), kNow);
        // Extra is compared as parsed JSON, so spacing and key order in the stored text do not
        // matter.
        QCOMPARE(mapFromJsonText(row.extra.get()), c.extra);
        QVERIFY(!row.rowid.present());
        QStringList columns;
        // The assignments are compared with the table definition by name and order. A column added
        // to the table but not set by toCompanion fails here, before an upsert can leave an old
        // value in it.
        for (const SqlAssignment& a : row.toAssignments())
            columns.append(a.column);
        QStringList tableColumns;
        for (const SqlColumn& column : AppDatabase::dbContacts().columns())
            tableColumns.append(column.name);
        QCOMPARE(columns, tableColumns);

        // What is written reads back whole, the account and the extra keys too.
        awaitTask(dao_->upsertContact(c));
        auto watch = dao_->watchContacts();
        // latest() is null until the first result arrives, so the barrier must come before it is
        // dereferenced.
        barrier(*db_);
        QCOMPARE(watch.latest()->size(), 1);
        const Contact back = watch.latest()->first();
        QCOMPARE(fieldsOf(back), fieldsOf(c));
    }

    void writesMergeIntoTheStoredRow_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QJsonObject>("arg");
        // null: no row afterwards; an object: the row before (or the defaults)
        // with these columns changed and no others.
        QTest::addColumn<QJsonValue>("expected");

        // Each column except extra has a value other than its default, so any column that an
        // operation resets or forgets shows up. The old updated_at of 5 makes a new stamp visible.
        const QJsonObject full = jsonObject(R"({"id":"u1","display_name":"Alice",
            "real_name":"Alice Liu","avatar":"a.png","is_group":0,"index_letter":"A",
            "name_py":"alice","account":"alice01","is_online":1,"role":3,"owner_id":"o",
            "extra":"{}","updated_at":5})");
        const QJsonObject none;
        const QJsonValue gone(QJsonValue::Null);
        const auto row = [](const char* name, const QJsonObject& stored, const char* op,
                            const QJsonObject& arg, const QJsonValue& expected) {
            QTest::newRow(name) << stored << QString::fromLatin1(op) << arg << expected;
        };

        row("upsert inserts a new row", none, "upsert",
            jsonObject(R"({"user_id":"u1","realname":"Bo","name_py":"bo","is_group":2})"),
            jsonObject(R"({"id":"u1","display_name":"Bo","real_name":"Bo","name_py":"bo",
                "is_group":2,"extra":"{}","updated_at":1700000000000})"));
        // An upsert replaces the row instead of merging into it: columns the server did not send
        // go back to their defaults. Id and extra are not listed because their values end up the
        // same.
        row("upsert overwrites every column, the kind too", full, "upsert",
            jsonObject(R"({"id":"u1","name":"Group now","is_group":1})"),
            jsonObject(R"({"display_name":"Group now","real_name":"","avatar":"","is_group":1,
                "index_letter":"","name_py":"","account":"","is_online":0,"role":0,
                "owner_id":"","updated_at":1700000000000})"));
        // The JSON number 42 must become the text "42" and hit the existing row. If it did not,
        // there would be two rows and the size check would fail.
        row("upsert of a numeric id meets the stored text id",
            jsonObject(R"({"id":"42","display_name":"old","updated_at":5})"), "upsert",
            jsonObject(R"({"id":42,"name":"new"})"),
            jsonObject(R"({"display_name":"new","extra":"{}","updated_at":1700000000000})"));
        // A contact without a usable id is skipped without an error, and the table stays empty.
        row("upsert without an id writes nothing", none, "upsert",
            jsonObject(R"({"name":"nobody","is_group":0})"), gone);
        row("upsert with a null id writes nothing", none, "upsert",
            jsonObject(R"({"id":null,"user_id":null,"name":"nobody"})"), gone);
        row("patch writes only the present columns", full, "patch",
            jsonObject(R"({"is_online":0})"),
            jsonObject(R"({"is_online":0,"updated_at":1700000000000})"));
        // The caller's 99 is discarded, since the DAO stamps updated_at from its clock on every
        // patch that finds a row.
        row("patch replaces a given updated_at", full, "patch",
            jsonObject(R"({"display_name":"Al","updated_at":99})"),
            jsonObject(R"({"display_name":"Al","updated_at":1700000000000})"));
        row("an empty patch stamps updated_at only", full, "patch", none,
            jsonObject(R"({"updated_at":1700000000000})"));
        // A patch only updates. It must not create a row holding just the patched columns.
        row("patch of a missing row", none, "patch", jsonObject(R"({"is_online":1})"), gone);
        row("delete", full, "delete", none, gone);
        row("delete of a missing row", none, "delete", none, gone);
    }
    void writesMergeIntoTheStoredRow()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, op);
        QFETCH(QJsonObject, arg);
        QFETCH(QJsonValue, expected);
        QJsonObject before = defaultRow();
        if (!stored.isEmpty()) {
            test::insertRow(*db_, AppDatabase::dbContacts(), stored);
            // The base is read back from the table, so columns that the case did not give hold
            // whatever was really stored for them.
            before = rows().value(0);
        }
        // Cases with nothing stored still need an id to aim at, so "patch of a missing row"
        // patches u1.
        const QString id = stored.value(u"id").toString(QStringLiteral("u1"));

        if (op == u"upsert")
            awaitTask(dao_->upsertContact(Contact::fromServerJson(arg)));
        else if (op == u"patch")
            awaitTask(dao_->patchContact(id, companionOf(arg)));
        else if (op == u"delete")
            awaitTask(dao_->deleteContact(id));

        const QList<QJsonObject> after = rows();
        if (expected.isNull()) {
            QCOMPARE(after.size(), 0);
            return;
        }
        // Exactly one row must remain, which also catches a write that added a second row instead
        // of changing the first.
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first(), overlaid(before, expected.toObject()));
    }

    void syncReplacesOnlyTheGivenKinds_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QList<qint64>>("kinds");
        QTest::addColumn<QStringList>("expected"); // "id kind", in table order
        QTest::addColumn<bool>("logged");

        // Two contacts of each kind: 0 is a friend, 1 a group and 2 a system account. With two of
        // each, one can be kept and the other dropped in the same sync.
        const QStringList book{"f1 0", "f2 0", "g1 1", "g2 1", "s1 2", "s2 2"};
        const QList<qint64> friendKinds{0, 2};
        const QList<qint64> groupKinds{1};
        // Kinds 0 and 2 are replaced: f2 and s1 are not listed and go, f1 and s2 keep their
        // places, and f3 is added at the end. The groups are outside the given kinds and stay.
        QTest::newRow("the friend list leaves the groups")
            << book << QStringList{"f1 0", "s2 2", "f3 0"} << friendKinds
            << QStringList{"f1 0", "g1 1", "g2 1", "s2 2", "f3 0"} << false;
        QTest::newRow("the group list leaves friends and system accounts")
            << book << QStringList{"g2 1", "g3 1"} << groupKinds
            << QStringList{"f1 0", "f2 0", "g2 1", "s1 2", "s2 2", "g3 1"} << false;
        // g9 and x are not stored because their kinds were not asked for, yet f1 still counts as a
        // listed friend, so f2, s1 and s2 are dropped.
        QTest::newRow("entries of other kinds are ignored")
            << book << QStringList{"f1 0", "g9 1", "x 5"} << friendKinds
            << QStringList{"f1 0", "g1 1", "g2 1"} << false;
        // g1 is stored as a group but listed as a friend, so its row changes to kind 0 in place.
        // g2 stays, because groups are not being synced.
        QTest::newRow("a listed contact takes the listed kind")
            << book << QStringList{"g1 0"} << friendKinds << QStringList{"g1 0", "g2 1"} << false;
        // The kept ids reach SQL as a JSON array, so quotes and backslashes must survive the
        // escaping, while % and _ must match only themselves. The group g_h_ stays because of its
        // kind.
        QTest::newRow("ids with quotes, escapes and LIKE signs")
            << QStringList{"a\"b 0", "c\\d 0", "e%f 0", "g_h 0", "\\\" 0", "% 0", "g_h_ 1"}
            << QStringList{"c\\d 0", "\\\" 0", "g_h 0"} << friendKinds
            << QStringList{"c\\d 0", "g_h 0", "\\\" 0", "g_h_ 1"} << false;
        // Compared as numbers, all three ids would equal 7 and be kept. As texts, only "7" is
        // listed, and the other two go.
        QTest::newRow("ids are texts, not numbers")
            << QStringList{"7 0", "07 0", "7.0 0"} << QStringList{"7 0"} << friendKinds
            << QStringList{"7 0"} << false;
        // In this and the next three cases no entry is left after dropping empty ids and unwanted
        // kinds. Such a sync must keep the table as it is and log one line, rather than delete
        // every contact of those kinds.
        QTest::newRow("only empty ids")
            << book << QStringList{" 0", " 2"} << friendKinds << book << true;
        QTest::newRow("none of the kinds")
            << book << QStringList{"g9 1"} << friendKinds << book << true;
        QTest::newRow("an empty list") << book << QStringList{} << groupKinds << book << true;
        QTest::newRow("no kinds") << book << QStringList{"f1 0"} << QList<qint64>{} << book << true;
    }
    void syncReplacesOnlyTheGivenKinds()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, listed);
        QFETCH(QList<qint64>, kinds);
        QFETCH(QStringList, expected);
        QFETCH(bool, logged);
        store(stored);
        const QList<QJsonObject> before = rows();
        int deliveries = 0;
        // The first delivery is the stored state. A sync that changes rows adds exactly one more,
        // however many rows it touches, so the count ends at 2, or at 1 when the list was treated
        // as empty.
        auto watch = dao_->watchContacts([&](const QList<Contact>&) { ++deliveries; });
        barrier(*db_);
        // One millisecond later, rows written by the sync carry a different stamp from those
        // stored at kNow, so a needless rewrite of an unlisted row is noticed.
        clock_->setNowMs(kNow + 1);

        test::LogCapture log;
        QList<Contact> list;
        // The name "server" differs from the default "name of ...", so a listed contact that was
        // already stored must visibly take the new value.
        for (const QString& entry : listed)
            list.append(contact(entry + QStringLiteral(" server")));
        awaitTask(dao_->syncContacts(list, QSet<qint64>(kinds.begin(), kinds.end())));
        barrier(*db_);

        const QList<QJsonObject> after = rows();
        QCOMPARE(entriesOf(after), expected);
        QCOMPARE(log.linesContaining(kEmptyListLine).size(), logged ? 1 : 0);
        QCOMPARE(deliveries, logged ? 1 : 2);
        if (logged) {
            QCOMPARE(after, before);
            return;
        }
        // Listed rows carry the server's values; the others are as they were.
        for (const QJsonObject& row : after) {
            const QString entry = row.value(u"id").toString() + u' ' +
                                  QString::number(row.value(u"is_group").toInteger());
            if (listed.contains(entry)) {
                QCOMPARE(row.value(u"display_name").toString(), QStringLiteral("server"));
                QCOMPARE(row.value(u"updated_at").toInteger(), kNow + 1);
            } else {
                // The whole row must be among the earlier ones, its updated_at included.
                QVERIFY(before.contains(row));
            }
        }
    }

    void syncContactsFromServerMaps()
    {
        // The server sends some ids as numbers and some as texts.
        store({"42 0", "7 0", "g1 1"});
        // The number 42 meets the stored "42" and renames it, and 7 is not listed and goes. The
        // entry with id 8 has no kind and counts as a friend. In the last map the null id gives
        // way to group_id 9, and the text "1" makes it a group, so it is ignored here.
        QList<Contact> list;
        for (const char* map :
             {R"({"id":42,"realname":"Ann","is_group":0})", R"({"user_id":"8","realname":"Ben"})",
              R"({"id":null,"group_id":9,"is_group":"1"})"})
            list.append(Contact::fromServerJson(jsonObject(map)));
        awaitTask(dao_->syncContacts(list, {ContactDao::kFriend, ContactDao::kSystem}));
        QCOMPARE(entriesOf(rows()), (QStringList{"42 0", "g1 1", "8 0"}));
        QCOMPARE(rows().first().value(u"display_name").toString(), QStringLiteral("Ann"));
    }

    void aFailingSyncChangesNothing_data()
    {
        QTest::addColumn<QString>("trigger");
        // The contact boom is last in the synced list, so the failure comes after the rename of f1
        // and the new f3 were given. Neither may remain.
        QTest::newRow("an insert fails")
            << "CREATE TRIGGER refuse BEFORE INSERT ON db_contacts WHEN NEW.id = 'boom' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END";
        // f2 is stored but not listed, so removing it sets off the trigger. The contacts written
        // before that step must be undone with it.
        QTest::newRow("the delete fails after the inserts")
            << "CREATE TRIGGER refuse BEFORE DELETE ON db_contacts WHEN OLD.id = 'f2' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END";
    }
    void aFailingSyncChangesNothing()
    {
        QFETCH(QString, trigger);
        store({"f1 0", "f2 0", "g1 1"});
        awaitTask(db_->run([trigger](SqlConnection& c) { c.executeScript(trigger); }));
        const QList<QJsonObject> before = rows();
        int deliveries = 0;
        auto watch = dao_->watchContacts([&](const QList<Contact>&) { ++deliveries; });
        barrier(*db_);
        QVERIFY_THROWS_EXCEPTION(
            SqlError, awaitTask(dao_->syncContacts(contacts({"f1 0 renamed", "f3 0", "boom 0"}),
                                                   {ContactDao::kFriend})));
        barrier(*db_);
        // Both failures must leave complete rows as they were, which holds only if the sync's
        // writes and its delete share one transaction.
        QCOMPARE(rows(), before);
        // Only the initial delivery counts: a watch must not see a half-done sync.
        QCOMPARE(deliveries, 1);
    }

    void aSyncListLongerThanTheParameterLimit()
    {
        // SQLite allows 32766 parameters in one statement.
        QList<Contact> many;
        // With one parameter per id, 40000 ids would exceed that limit and the statement would
        // fail.
        for (int i = 0; i < 40000; ++i)
            many.append(contact(QStringLiteral("u%1 0").arg(i)));
        store({"g1 1"});
        awaitTask(dao_->syncContacts(many, {ContactDao::kFriend}));
        // The 40000 friends plus the untouched group g1.
        QCOMPARE(rows().size(), 40001);
        // mid(39999) leaves just the last contact, u39999, so this sync has to drop the other
        // 39999 friends in one go.
        awaitTask(dao_->syncContacts(many.mid(39999), {ContactDao::kFriend}));
        QCOMPARE(entriesOf(rows()), (QStringList{"g1 1", "u39999 0"}));
    }

    void sortOrder_data()
    {
        QTest::addColumn<QStringList>("table"); // "id kind name_py", in table order
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("by kind first")
            << QStringList{"s 2 a", "g 1 a", "f 0 z"} << QStringList{"f", "g", "s"};
        // Code units decide: B is 66, Z is 90, a is 97 and b is 98, which gives the ids 3, 4, 2,
        // 1.
        QTest::newRow("upper case before lower case")
            << QStringList{"1 0 b", "2 0 a", "3 0 B", "4 0 Z"} << QStringList{"3", "4", "2", "1"};
        // With equal names the id breaks the tie as text, so u10 comes before u2 because "1" sorts
        // below "2".
        QTest::newRow("equal names by id, as text")
            << QStringList{"u2 0 li", "u10 0 li", "u1 0 li"} << QStringList{"u1", "u10", "u2"};
        QTest::newRow("an empty name first")
            << QStringList{"a 0 x", "b 0 "} << QStringList{"b", "a"};
        QTest::newRow("accented and Han letters after ASCII, by code unit")
            << QStringList{"a 0 张", "b 0 zhang", "c 0 Émile", "d 0 emile"}
            << QStringList{"d", "b", "c", "a"};
        // U+1D400 is stored as the surrogates D835 DC00, below U+FF21.
        QTest::newRow("surrogates compare as code units")
            << QStringList{QStringLiteral("a 0 \uFF21"), QStringLiteral("b 0 \U0001D400")}
            << QStringList{"b", "a"};
    }
    void sortOrder()
    {
        QFETCH(QStringList, table);
        QFETCH(QStringList, expected);
        for (const QString& entry : table) {
            // The first two words make the contact and everything after them is name_py, which is
            // empty for an entry such as "b 0 ".
            Contact c = contact(entry.section(u' ', 0, 1));
            c.namePy = entry.section(u' ', 2);
            awaitTask(dao_->upsertContact(c));
        }
        auto all = dao_->watchContacts();
        barrier(*db_);
        // In the surrogate case, ordering by code point or by UTF-8 bytes would put U+FF21 first.
        // The expected order holds only when UTF-16 units are compared.
        QCOMPARE(idsOf(*all.latest()), expected);
    }

    void filteredWatchesKeepTheirKind()
    {
        // Stored out of order on purpose. No entry sets name_py, so the order is kind, then id.
        // The unknown kind 7 belongs to no filtered watch but still shows up in the full list,
        // after kind 2.
        store({"s1 2", "g2 1", "f2 0", "g1 1", "f1 0", "x 7"});
        auto all = dao_->watchContacts();
        auto friends = dao_->watchFriends();
        auto groups = dao_->watchGroups();
        auto systems = dao_->watchSystems();
        barrier(*db_);
        QCOMPARE(entriesOf(*all.latest()),
                 (QStringList{"f1 0", "f2 0", "g1 1", "g2 1", "s1 2", "x 7"}));
        QCOMPARE(entriesOf(*friends.latest()), (QStringList{"f1 0", "f2 0"}));
        QCOMPARE(entriesOf(*groups.latest()), (QStringList{"g1 1", "g2 1"}));
        QCOMPARE(entriesOf(*systems.latest()), (QStringList{"s1 2"}));
    }

    void watchesDeliverOnRealChangesOnly_data()
    {
        QTest::addColumn<QString>("op");
        // Deliveries of the friend, group and system watches, then of the whole list.
        QTest::addColumn<QList<int>>("deliveries");
        // A new friend also triggers the group and system watches, though their lists stay the
        // same: a change to the table reaches every watch on it, whatever its filter.
        QTest::newRow("a new friend reaches every watch")
            << "upsert f3 0" << QList<int>{1, 1, 1, 1};
        // The clock has not moved, so even updated_at is unchanged and the write counts as no
        // change.
        QTest::newRow("upsert of the stored values") << "upsert f1 0" << QList<int>{0, 0, 0, 0};
        // The two spaces matter: what follows the verb is " 0", a contact with an empty id.
        QTest::newRow("upsert without an id") << "upsert  0" << QList<int>{0, 0, 0, 0};
        QTest::newRow("patch of a missing row") << "patch zz" << QList<int>{0, 0, 0, 0};
        QTest::newRow("an empty patch at the same time") << "patch f1" << QList<int>{0, 0, 0, 0};
        // One millisecond later the new updated_at is a real change to the row, so all watches
        // deliver, unlike in the case before.
        QTest::newRow("an empty patch later") << "patchLater g1" << QList<int>{1, 1, 1, 1};
        QTest::newRow("delete") << "delete s1" << QList<int>{1, 1, 1, 1};
        QTest::newRow("delete of a missing row") << "delete zz" << QList<int>{0, 0, 0, 0};
        QTest::newRow("a sync of the stored friends") << "syncSame" << QList<int>{0, 0, 0, 0};
        QTest::newRow("an empty sync") << "syncEmpty" << QList<int>{0, 0, 0, 0};
        QTest::newRow("clear empties every watch") << "clear" << QList<int>{1, 1, 1, 1};
        QTest::newRow("clear of an empty table") << "clearEmpty" << QList<int>{0, 0, 0, 0};
        // The conversation has the same id as the contact f1, which must not matter: changes are
        // told apart by table.
        QTest::newRow("a write to the conversations only")
            << "conversation" << QList<int>{0, 0, 0, 0};
    }
    void watchesDeliverOnRealChangesOnly()
    {
        QFETCH(QString, op);
        QFETCH(QList<int>, deliveries);
        const QStringList book{"f1 0", "f2 0", "g1 1", "s1 2"};
        if (op != u"clearEmpty")
            store(book);

        // The callbacks hold references to this list, so it is declared before the watches and
        // outlives them.
        QList<int> seen{0, 0, 0, 0};
        std::vector<ContactDao::Watch> watches;
        watches.push_back(dao_->watchFriends([&](const QList<Contact>&) { ++seen[0]; }));
        watches.push_back(dao_->watchGroups([&](const QList<Contact>&) { ++seen[1]; }));
        watches.push_back(dao_->watchSystems([&](const QList<Contact>&) { ++seen[2]; }));
        watches.push_back(dao_->watchContacts([&](const QList<Contact>&) { ++seen[3]; }));
        barrier(*db_);
        // Each watch delivers its initial result once, even for an empty table. The counts are
        // then reset so that only the operation below is measured.
        QCOMPARE(seen, (QList<int>{1, 1, 1, 1}));
        seen = {0, 0, 0, 0};

        const QString verb = op.section(u' ', 0, 0);
        const QString rest = op.section(u' ', 1);
        if (verb == u"upsert") {
            awaitTask(dao_->upsertContact(contact(rest)));
        } else if (verb == u"patch") {
            awaitTask(dao_->patchContact(rest, {}));
        } else if (verb == u"patchLater") {
            clock_->setNowMs(kNow + 1);
            awaitTask(dao_->patchContact(rest, {}));
        } else if (verb == u"delete") {
            awaitTask(dao_->deleteContact(rest));
        } else if (verb == u"syncSame") {
            awaitTask(dao_->syncContacts(contacts({"f1 0", "f2 0", "s1 2"}),
                                         {ContactDao::kFriend, ContactDao::kSystem}));
        } else if (verb == u"syncEmpty") {
            awaitTask(dao_->syncContacts({}, {ContactDao::kGroup}));
        } else if (verb == u"clear" || verb == u"clearEmpty") {
            awaitTask(dao_->clearContacts());
        } else if (verb == u"conversation") {
            awaitTask(
                db_->execute(QStringLiteral("INSERT INTO db_conversations (id) VALUES ('f1')")));
        } else {
            QFAIL("unknown op");
        }
        // Without this barrier an expected count of 0 would prove little, since a delivery could
        // still be on its way.
        barrier(*db_);
        QCOMPARE(seen, deliveries);
        if (verb == u"clear") {
            for (const ContactDao::Watch& watch : watches)
                QVERIFY(watch.latest()->isEmpty());
        }
    }

    void hotQueriesUseAnIndex_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<SqlParams>("params");
        // Lines the plan must hold; no plan may sort in a temporary tree or
        // run a subquery again for every row.
        QTest::addColumn<QString>("uses");
        const SqlTable& table = AppDatabase::dbContacts();
        // SQLite itself creates and names this index for a PRIMARY KEY or UNIQUE constraint, so
        // the lookup by id needs no index declared separately.
        const QString byKey =
            QStringLiteral("SEARCH db_contacts USING INDEX sqlite_autoindex_db_contacts_1 (id=?)");
        // Built with the table's own update helper, so the plan is for generated SQL. Two assigned
        // columns and the id make the three parameters below. Their values are placeholders, since
        // nothing is written.
        const QString patch =
            table.updateSql(table.checkUpdate({{QStringLiteral("is_online"), 1},
                                               {QStringLiteral("updated_at"), 1}}),
                            QStringLiteral("id"));
        QTest::newRow("patch") << patch << SqlParams{1, 1, "a"} << byKey;
        QTest::newRow("delete") << ContactDao::deleteByIdSql() << SqlParams{"a"} << byKey;
        // The whole table is the answer: one pass, no sort in SQL.
        QTest::newRow("the list") << ContactDao::selectAllSql() << SqlParams{}
                                  << "SCAN db_contacts";
        // Every row is visited once; kinds and kept ids each become one
        // lookup list, built once, not searched per row.
        QTest::newRow("the rows a sync drops")
            << ContactDao::deleteUnlistedSql() << SqlParams{"[0,2]", "[\"a\"]"}
            << "SCAN db_contacts\nLIST SUBQUERY 1\nLIST SUBQUERY 2";
    }
    void hotQueriesUseAnIndex()
    {
        QFETCH(QString, sql);
        QFETCH(SqlParams, params);
        QFETCH(QString, uses);
        const QString plan = test::queryPlan(*db_, sql, params);
        const QStringList lines = plan.split(u'\n');
        // Each expected line must equal a whole line of the plan, and further lines are allowed.
        // The wording is SQLite's own and can change between its releases. On failure the complete
        // plan is printed.
        for (const QString& line : uses.split(u'\n'))
            QVERIFY2(lines.contains(line), qPrintable(plan));
        QVERIFY2(!plan.contains(u"TEMP B-TREE"), qPrintable(plan));
        // A correlated subquery would run again for each row, which makes a sync slow when both
        // the table and the list are long.
        QVERIFY2(!plan.contains(u"CORRELATED"), qPrintable(plan));
    }

    void aDatabaseThatCannotOpenFailsEveryCall()
    {
        // Construction does not report the failure. It surfaces as a SqlError from each awaited
        // write below, and as a signal from the watch.
        AppDatabase broken{QString()};
        ContactDao dao(broken, *clock_);
        const Contact f = contact(QStringLiteral("f1 0"));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.upsertContact(f)));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.patchContact(f.id, {})));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.deleteContact(f.id)));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.syncContacts({f}, {ContactDao::kFriend})));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.clearContacts()));
        // Calls that write nothing never reach the database.
        awaitTask(dao.upsertContact(Contact()));
        test::LogCapture log;
        // The only contact is a friend while groups are synced, so nothing is left to write. The
        // call logs the empty list line and returns normally even on this database.
        awaitTask(dao.syncContacts({f}, {ContactDao::kGroup}));
        QCOMPARE(log.linesContaining(kEmptyListLine).size(), 1);

        auto watch = dao.watchFriends();
        // A watch has no task to throw from, so it reports the error through its notifier's failed
        // signal. The test waits up to five seconds for it, and latest() stays null because no
        // result ever arrived.
        QSignalSpy failed(watch.notifier(), &SqlWatchReceiver::failed);
        QVERIFY(failed.wait(5000));
        QVERIFY(watch.latest() == nullptr);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed but the event loop that signals
// and waits depend on is there. The moc include after it is required because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestContactDao)
#include "tst_contact_dao.moc"
