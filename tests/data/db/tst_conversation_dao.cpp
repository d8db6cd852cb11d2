/*
 * Tests how conversations are stored, listed, synced and watched in a SQLite table, against a
 * fresh on-disk database and a fake clock for every test row. Most tests write through the DAO,
 * wait with awaitTask, then compare either the raw stored rows or the list the DAO gives back.
 * Tests of the watched list also call barrier before they look, so that pending deliveries have
 * arrived by then. Expectations are mostly written as JSON differences from a default conversation
 * or from the row as it was before, which makes an unintended change to another column fail too.
 */
#include "dao_test_util.h"
#include "data/db/app_database.h"
#include "data/db/conversation_dao.h"
#include "data/db/conversation_rows.h"
#include "data/db/sql_error.h"
#include "data/db/sql_helpers.h"
#include "data/model/model_json.h"
#include "fake_scheduler.h"
#include "log_capture.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

// QTest keeps the values of a data column by metatype. The SqlParams column in
// hotQueriesUseAnIndex_data is the one here that carries SQL values.
Q_DECLARE_METATYPE(tessaro::SqlValue)

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::barrier;
using tessaro::test::jsonObject;

namespace {

// Start time of the fake clock. The expected rows below spell the same number out as 1700000000000
// inside JSON text, so the two have to change together.
constexpr qint64 kNow = 1'700'000'000'000;
// Looked up in the captured log, so it has to stay the same text the DAO logs when it is given an
// empty list and keeps the stored rows.
const QString kEmptyListLine =
    QStringLiteral("[会话] 服务端返回空列表，保留本地缓存（不清空聊天列表）");

// Turns a conversation into JSON so that an expectation can name just the fields that differ from
// a default one. A field missing here goes unnoticed in the comparisons built on fieldsOf, so a
// new member of Conversation needs a line of its own.
QJsonObject fieldsOf(const Conversation& c)
{
    return QJsonObject{
        {"id", c.id},
        {"displayName", c.displayName},
        {"avatar", c.avatar},
        {"lastContent", c.lastContent},
        {"lastSendTime", c.lastSendTime},
        {"lastType", c.lastType},
        {"isGroup", c.isGroup},
        {"unread", c.unread},
        {"isAt", c.isAt},
        {"isTop", c.isTop},
        {"isNotice", c.isNotice},
        {"role", c.role},
        {"depId", c.depId},
        {"isOnline", c.isOnline},
        {"draft", c.draft},
        {"extra", c.extra},
    };
}

// Works on its own copy of base. Keys in changes replace or add, and a key can't be taken away:
// {"a":1,"b":2} overlaid with {"b":3} gives {"a":1,"b":3}.
QJsonObject overlaid(QJsonObject base, const QJsonObject& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// A new row as the schema's defaults make it.
QJsonObject defaultRow()
{
    // The id is empty here, so an expectation for an inserted row has to name its id. The extra
    // column defaults to an empty text, while a written empty map is stored as "{}", which is why
    // expectations for written rows name extra as well.
    return jsonObject(R"({"id":"","display_name":"","avatar":"","last_content":"",
        "last_send_time":0,"last_type":"text","is_group":0,"unread":0,"is_at":0,"is_top":0,
        "is_notice":1,"role":0,"dep_id":0,"is_online":0,"draft":"","extra":"","updated_at":0})");
}

// The display name follows from the id, so a test can set another name and see from the stored
// text which write won. Draft, unread count and the rest keep the defaults of Conversation.
Conversation conversation(const QString& id, qint64 isTop = 0, qint64 lastSendTime = 0)
{
    Conversation c;
    c.id = id;
    c.displayName = QStringLiteral("name of ") + id;
    c.isTop = isTop;
    c.lastSendTime = lastSendTime;
    return c;
}

QStringList idsOf(const QList<Conversation>& conversations)
{
    QStringList ids;
    for (const Conversation& c : conversations)
        ids.append(c.id);
    return ids;
}

// Same for raw rows, in the order given. The column can be changed because messageOwners collects
// conversation_id instead of id.
QStringList idsOf(const QList<QJsonObject>& rows, const QString& column = QStringLiteral("id"))
{
    QStringList ids;
    for (const QJsonObject& row : rows)
        ids.append(row.value(column).toString());
    return ids;
}

// Sets only the columns named in the JSON and leaves the others absent, which is what makes a
// patch skip them. A key without a branch stops the run through qFatal, as a patch that silently
// lost a column would make the test check something else.
DbConversationsCompanion companionOf(const QJsonObject& columns)
{
    DbConversationsCompanion c;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        const QString& key = it.key();
        if (key == u"display_name")
            c.displayName = it.value().toString();
        else if (key == u"is_top")
            c.isTop = it.value().toInteger();
        else if (key == u"unread")
            c.unread = it.value().toInteger();
        else if (key == u"updated_at")
            c.updatedAt = it.value().toInteger();
        else
            qFatal("no setter for %s", qPrintable(key));
    }
    return c;
}

} // namespace

// QTest runs the private slots as tests, calling init before and cleanup after each data row. No
// row therefore sees what another one stored, and a test may leave triggers or a moved clock
// behind.
class TestConversationDao : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // The DAO is constructed with this clock, so moving it with setNowMs changes the updated_at
    // stamp of later writes.
    std::unique_ptr<test::FakeClock> clock_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<ConversationDao> dao_;

    // Reads the table directly and not through the DAO, so it shows stored values, updated_at
    // included, before any lenient reading. The tests depend on getting the rows in table order.
    QList<QJsonObject> rows() { return test::storedRows(*db_, QStringLiteral("db_conversations")); }

    // Inserts by plain SQL and needs no matching conversation, which lets a test create an orphan
    // message. Columns not named get the schema's defaults.
    void addMessage(const QString& conversationId)
    {
        awaitTask(db_->execute(
            QStringLiteral("INSERT INTO db_messages (conversation_id, content) VALUES (?, 'm')"),
            {conversationId}));
    }
    // Gives one entry per message and keeps duplicates, so two messages of "a" and one of "b" give
    // a, a, b. Sorting makes the result independent of the order in which the messages were
    // stored.
    QStringList messageOwners()
    {
        QStringList owners = idsOf(test::storedRows(*db_, QStringLiteral("db_messages")),
                                   QStringLiteral("conversation_id"));
        owners.sort();
        return owners;
    }
    // Installs a trigger that raises an error on a chosen row, which makes a write fail halfway
    // through a sync.
    void refuse(const QString& trigger)
    {
        awaitTask(db_->run([trigger](SqlConnection& c) { c.executeScript(trigger); }));
    }

private slots:
    // The database is built in the directory and the DAO on the database and the clock, so the
    // order of these steps is fixed.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        clock_ = std::make_unique<test::FakeClock>(kNow);
        db_ = std::make_unique<AppDatabase>(dir_->path());
        dao_ = std::make_unique<ConversationDao>(*db_, *clock_);
    }
    // Takes things down in reverse. The DAO was built on the database and has to go before it. The
    // directory goes last, because destroying a QTemporaryDir deletes its files and the database
    // must be done with them by then.
    void cleanup()
    {
        dao_.reset();
        db_.reset();
        dir_.reset();
    }

    // Each select has no FROM and so yields exactly one row, with any column missing or of any
    // type. The expected object lists just the fields that differ from a default Conversation, so
    // "{}" means that nothing usable was read.
    void rowsReadLenientlyAsDefaults_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QJsonObject>("expected");
        const auto row = [](const char* name, const char* select, const char* expected) {
            // The select is decoded as UTF-8 because one row below holds a letter outside ASCII.
            QTest::newRow(name) << QString::fromUtf8(select) << jsonObject(expected);
        };
        row("only an id", "SELECT 'c1' AS id", R"({"id":"c1"})");
        row("no column at all", "SELECT 1 AS unrelated", "{}");
        row("NULL everywhere",
            "SELECT NULL AS id, NULL AS display_name, NULL AS last_send_time, NULL AS last_type, "
            "NULL AS unread, NULL AS is_notice, NULL AS is_top, NULL AS draft, NULL AS extra, "
            "NULL AS updated_at",
            "{}");
        row("id as a number", "SELECT 42 AS id", R"({"id":"42"})");
        row("id as text", "SELECT '42' AS id", R"({"id":"42"})");
        // Spaces around a number are ignored. The '0' for is_notice matters because that field
        // defaults to 1: a zero that was parsed must not be mistaken for a value that is missing.
        row("counts as text", "SELECT '7' AS unread, ' 2 ' AS is_at, '0' AS is_notice",
            R"({"unread":7,"isAt":2,"isNotice":0})");
        row("counts that are no numbers",
            "SELECT 'many' AS unread, 'on' AS is_notice, '' AS last_send_time, X'00' AS is_top",
            "{}");
        // The fraction is cut off and not rounded: .9 would otherwise give ...124.
        row("a fractional time", "SELECT 1700000000123.9 AS last_send_time",
            R"({"lastSendTime":1700000000123})");
        row("an empty last type", "SELECT '' AS last_type", "{}");
        row("a draft stored as a blob", "SELECT CAST('typed' AS BLOB) AS draft",
            R"({"draft":"typed"})");
        row("extra malformed", R"(SELECT '{"a":' AS extra)", "{}");
        row("extra a list where an object belongs", "SELECT '[1,2]' AS extra", "{}");
        row("extra a JSON text", R"(SELECT '"x"' AS extra)", "{}");
        row("extra a number", "SELECT 5 AS extra", "{}");
        row("extra an object", R"(SELECT '{"setting":{"nospeak":1},"notice":"n"}' AS extra)",
            R"({"extra":{"setting":{"nospeak":1},"notice":"n"}})");
        row("extra an object stored as a blob", R"(SELECT CAST('{"a":[1]}' AS BLOB) AS extra)",
            R"({"extra":{"a":[1]}})");
        // Bytes that are no UTF-8 read as replacement characters, as decoding
        // the text would give them.
        row("extra an object with bytes that are no UTF-8",
            R"(SELECT CAST(X'7B2261223A2241FF42227D' AS TEXT) AS extra)",
            R"({"extra":{"a":"A\ufffdB"}})");
        row("extra after a byte order mark",
            R"(SELECT CAST(X'EFBBBF' || '{"a":1}' AS TEXT) AS extra)", R"({"extra":{"a":1}})");
        row("extra an empty object with spaces", "SELECT ' { } ' AS extra", "{}");
        // A whole real loses its fraction as text, so 2.0 becomes "2" while 1.5 stays "1.5".
        row("texts as numbers", "SELECT 1.5 AS display_name, 7 AS avatar, 2.0 AS last_type",
            R"({"displayName":"1.5","avatar":"7","lastType":"2"})");
        row("a last type that is the default", "SELECT 'text' AS last_type", "{}");
        // Near misses of "text": one letter short, one too many, and another case. The latter two
        // sit in other text columns, where they have to come through unchanged.
        row("last types that only look like the default",
            "SELECT 'tex' AS last_type, 'texts' AS draft, 'TEXT' AS avatar",
            R"({"lastType":"tex","draft":"texts","avatar":"TEXT"})");
        row("a last type of other characters", "SELECT 'tëxt' AS last_type",
            R"({"lastType":"tëxt"})");
    }
    // Read both ways: from a kept row (a single conversation, the watched
    // list) and from the row a read is stepping (the whole list).
    void rowsReadLenientlyAsDefaults()
    {
        QFETCH(QString, select);
        QFETCH(QJsonObject, expected);
        // Dereferencing the result of selectOne relies on every select in the data yielding a row.
        // The conversion runs inside the database job, and only the finished Conversation comes
        // out.
        const Conversation kept = awaitTask(db_->run([select](SqlConnection& c) {
            return ConversationRows::fromRow(*c.selectOne(select));
        }));
        QCOMPARE(fieldsOf(kept), overlaid(fieldsOf(Conversation()), expected));
        // The reader is created once per query and called for each row being stepped, the way a
        // full list read uses it. It has to give the same result as fromRow for the same select.
        const QList<Conversation> stepped = awaitTask(db_->run([select](SqlConnection& c) {
            QList<Conversation> read;
            ConversationRows::Reader reader;
            c.forEachRow(select, {}, [&](const SqlStepRow& row) { read.append(reader(row)); });
            return read;
        }));
        // Checked first because first() on an empty list is not allowed; a failed QCOMPARE leaves
        // the test here.
        QCOMPARE(stepped.size(), 1);
        QCOMPARE(fieldsOf(stepped.first()), fieldsOf(kept));
        // The JSON comparison above shows which field differs. This one also exercises the
        // equality operator of Conversation itself.
        QCOMPARE(stepped.first(), kept);
    }

    // The same leniency on rows that really are in the table, where one damaged row must not cost
    // the list its good ones.
    void damagedStoredRowsStillList()
    {
        // Column affinity keeps a text that is no number as text.
        awaitTask(db_->execute(QStringLiteral(
            "INSERT INTO db_conversations (id, unread, is_notice, last_type, extra, "
            "last_send_time) VALUES ('bad', 'lots', 'yes', '', '[{\"a\":1}]', 'soon'), "
            "('good', 2, 0, 'image', '{\"k\":[1]}', 5)")));
        const QList<Conversation> all = awaitTask(dao_->allConversations());
        // The time 'soon' reads as 0, which counts as unknown, so "bad" comes after "good" with
        // its time of 5 although it was inserted first.
        QCOMPARE(idsOf(all), (QStringList{"good", "bad"}));
        Conversation bad;
        bad.id = QStringLiteral("bad");
        QCOMPARE(fieldsOf(all.at(1)), fieldsOf(bad));
        QCOMPARE(all.at(0).extra, jsonObject(R"({"k":[1]})"));
        QCOMPARE(all.at(0).lastType, QStringLiteral("image"));

        const std::optional<Conversation> found =
            awaitTask(dao_->findConversation(QStringLiteral("bad")));
        QVERIFY(found);
        QCOMPARE(fieldsOf(*found), fieldsOf(bad));
        QVERIFY(!awaitTask(dao_->findConversation(QStringLiteral("missing"))));
    }

    // Checks that the full and the sync form of a write cover the whole table definition. A column
    // added to the table but forgotten in toCompanion shows up here.
    void companionsCarryEveryColumn()
    {
        Conversation c = Conversation::fromServerJson(
            jsonObject(R"({"id":"group-7","name":"Team","avatar":"a.png","lastContent":"hi",
                "lastSendTime":1700000000456,"type":"image","is_group":1,"unread":4,"is_at":2,
                "is_top":1,"is_notice":0,"role":1,"dep_id":9,"is_online":1,
                "setting":{"nospeak":2},"notice":"be nice"})"));
        c.draft = QStringLiteral("typed");
        const DbConversationsCompanion full = ConversationRows::toCompanion(c, *clock_);
        const DbConversationsCompanion sync = ConversationRows::toSyncCompanion(c, *clock_);

        // The stamp comes from the clock passed in, not from the conversation.
        QCOMPARE(full.updatedAt.get(), kNow);
        // Compared as parsed maps, so key order and spacing in the stored text don't matter.
        QCOMPARE(mapFromJsonText(full.extra.get()), c.extra);
        QVERIFY(!full.rowid.present());
        QCOMPARE(full.draft.get(), QStringLiteral("typed"));
        // Every column but the row id, in table order; the sync form without the draft.
        QStringList columns;
        for (const SqlAssignment& a : full.toAssignments())
            columns.append(a.column);
        QStringList tableColumns;
        for (const SqlColumn& column : AppDatabase::dbConversations().columns())
            tableColumns.append(column.name);
        QCOMPARE(columns, tableColumns);
        QVERIFY(!sync.draft.present());
        // The expected sync form is derived from the full one by removing the draft. Any other
        // difference between the two, now or after a new column, fails the comparison.
        DbConversationsCompanion withoutDraft = full;
        withoutDraft.draft = Value<QString>::absent();
        QCOMPARE(sync, withoutDraft);

        // What is written reads back as the same conversation.
        awaitTask(dao_->upsertConversation(c));
        const std::optional<Conversation> back =
            awaitTask(dao_->findConversation(QStringLiteral("group-7")));
        QVERIFY(back);
        QCOMPARE(*back, c);
    }

    // An empty stored object means that the table starts without a row. What arg holds depends on
    // op: server JSON for upsert and sync, column values for patch, a draft for saveDraft, and
    // nothing for clearUnread.
    void writesMergeIntoTheStoredRow_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QJsonObject>("arg");
        // null: no row afterwards; an object: the row before (or the defaults)
        // with these columns changed and no others.
        QTest::addColumn<QJsonValue>("expected");

        // Each column but is_group holds something other than its default, so a write that resets
        // or loses a column by mistake can be seen.
        QJsonObject full = jsonObject(R"({"id":"u1","display_name":"Alice",
            "avatar":"a.png","last_content":"hi","last_send_time":1000,"last_type":"image",
            "is_group":0,"unread":3,"is_at":1,"is_top":1,"is_notice":0,"role":2,"dep_id":7,
            "is_online":1,"draft":"half typed","updated_at":5})");
        // Inserted as a string because the column stores the map as JSON text, not as a nested
        // object.
        full.insert(QStringLiteral("extra"), QStringLiteral("{\"k\":1}"));
        const QJsonObject none;
        const QJsonObject serverBob = jsonObject(R"({"id":"u1","name":"Bob","draft":""})");
        // What the short server object serverBob makes of the full row: it names only the id, the
        // name and an empty draft, so the other columns fall back to their defaults. The last
        // image type becomes "text", for example, and is_notice goes from 0 to 1.
        const QJsonObject bobEverywhere = jsonObject(R"({"display_name":"Bob","avatar":"",
            "last_content":"","last_send_time":0,"last_type":"text","unread":0,"is_at":0,
            "is_top":0,"is_notice":1,"role":0,"dep_id":0,"is_online":0,"draft":"",
            "extra":"{}","updated_at":1700000000000})");
        // With the draft key removed, the overlay keeps the draft of the row before, so a sync has
        // to leave "half typed" in place.
        QJsonObject bobButTheDraft = bobEverywhere;
        bobButTheDraft.remove(QStringLiteral("draft"));
        const auto row = [](const char* name, const QJsonObject& stored, const char* op,
                            const QJsonObject& arg, const QJsonValue& expected) {
            QTest::newRow(name) << stored << QString::fromLatin1(op) << arg << expected;
        };
        const QJsonValue gone(QJsonValue::Null);

        row("upsert inserts a new row", none, "upsert",
            jsonObject(R"({"id":"u1","name":"Alice","draft":"d","is_notice":0,
                "setting":{"nospeak":1}})"),
            overlaid(jsonObject(R"({"id":"u1","display_name":"Alice","draft":"d","is_notice":0,
                         "updated_at":1700000000000})"),
                     {{"extra", QStringLiteral("{\"setting\":{\"nospeak\":1}}")}}));
        row("upsert overwrites every column, an empty draft too", full, "upsert", serverBob,
            bobEverywhere);
        row("sync inserts a new row with an empty draft", none, "sync",
            jsonObject(R"({"id":"u1","name":"Alice","draft":"from the server"})"),
            jsonObject(R"({"id":"u1","display_name":"Alice","extra":"{}",
                "updated_at":1700000000000})"));
        row("sync overwrites every column but the draft", full, "sync", serverBob, bobButTheDraft);
        // The server's number 42 turns into the text "42" and so finds the stored row instead of
        // adding a second one. The unread count "2" is read as the number 2, and the draft "typed"
        // survives because the expectation doesn't name it.
        row("sync of a numeric id meets the stored text id",
            jsonObject(R"({"id":"42","draft":"typed","updated_at":5})"), "sync",
            jsonObject(R"({"id":42,"unread":"2"})"),
            jsonObject(R"({"unread":2,"extra":"{}","updated_at":1700000000000})"));
        row("patch writes only the present columns", full, "patch", jsonObject(R"({"is_top":0})"),
            jsonObject(R"({"is_top":0,"updated_at":1700000000000})"));
        // The clock wins over the caller: the 99 is replaced by the current time.
        row("patch replaces a given updated_at", full, "patch",
            jsonObject(R"({"updated_at":99,"display_name":"X"})"),
            jsonObject(R"({"display_name":"X","updated_at":1700000000000})"));
        row("an empty patch stamps updated_at only", full, "patch", none,
            jsonObject(R"({"updated_at":1700000000000})"));
        // A patch only updates. With no row for the id it must not create one.
        row("patch of a missing row", none, "patch", jsonObject(R"({"is_top":1})"), gone);
        row("saveDraft", full, "saveDraft", jsonObject(R"({"draft":"new text"})"),
            jsonObject(R"({"draft":"new text","updated_at":1700000000000})"));
        row("saveDraft of an empty text", full, "saveDraft", jsonObject(R"({"draft":""})"),
            jsonObject(R"({"draft":"","updated_at":1700000000000})"));
        row("saveDraft without a row keeps no draft", none, "saveDraft",
            jsonObject(R"({"draft":"lost"})"), gone);
        // Unlike patch and saveDraft this leaves updated_at alone: it stays 5 here, and is_at
        // stays 1.
        row("clearUnread clears the count only", full, "clearUnread", none,
            jsonObject(R"({"unread":0})"));
        row("clearUnread of a missing row", none, "clearUnread", none, gone);
    }
    // Applies one operation to at most one stored row and compares the whole table afterwards, so
    // changes nobody asked for fail as well.
    void writesMergeIntoTheStoredRow()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, op);
        QFETCH(QJsonObject, arg);
        QFETCH(QJsonValue, expected);
        QJsonObject before = defaultRow();
        if (!stored.isEmpty()) {
            test::insertRow(*db_, AppDatabase::dbConversations(), stored);
            // Read back instead of reusing stored, so that columns the test row left out carry the
            // defaults the database really filled in.
            before = rows().value(0);
        }
        // With an empty stored object the id falls back to "u1", the id the other rows of the data
        // use.
        const QString id = stored.value(u"id").toString(QStringLiteral("u1"));

        if (op == u"upsert")
            awaitTask(dao_->upsertConversation(Conversation::fromServerJson(arg)));
        else if (op == u"sync")
            awaitTask(dao_->syncConversations({Conversation::fromServerJson(arg)}));
        else if (op == u"patch")
            awaitTask(dao_->patchConversation(id, companionOf(arg)));
        else if (op == u"saveDraft")
            awaitTask(dao_->saveDraft(id, arg.value(u"draft").toString()));
        else if (op == u"clearUnread")
            awaitTask(dao_->clearUnread(id));

        const QList<QJsonObject> after = rows();
        if (expected.isNull()) {
            QCOMPARE(after.size(), 0);
            return;
        }
        // Exactly one row shows that the write met the stored one and did not add another.
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first(), overlaid(before, expected.toObject()));
    }

    // The expected ids are in table order, not in the order listed. That is why syncing c, a, b
    // over a, b, c still gives a, b, c: known rows are updated in place.
    void syncReplacesTheListKeepingDraftsAndMessages_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("expected");

        const QStringList abc{"a", "b", "c"};
        QTest::newRow("two of three") << abc << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("an empty list keeps every row") << abc << QStringList{} << abc;
        QTest::newRow("all new") << abc << QStringList{"d"} << QStringList{"d"};
        QTest::newRow("into an empty table") << QStringList{} << abc << abc;
        QTest::newRow("an id listed twice") << abc << QStringList{"c", "c"} << QStringList{"c"};
        // As many ids as stored rows, yet one row unlisted.
        QTest::newRow("an id listed twice, one row left out")
            << QStringList{"a", "b"} << QStringList{"a", "a"} << QStringList{"a"};
        QTest::newRow("the same ids again") << abc << QStringList{"c", "a", "b"} << abc;
        // Ids have to be matched exactly, whatever characters they hold. "%" and "r_s" are not
        // listed and must go; if "%" or "_" acted as a wildcard, or a quote or backslash broke the
        // id list, the wrong rows would stay.
        QTest::newRow("ids with quotes, escapes and LIKE signs")
            << QStringList{"x\"y", "p%q", "r_s", "t\\u", "plain", "\\\"", "%"}
            << QStringList{"x\"y", "t\\u", "p%q", "\\\""}
            << QStringList{"x\"y", "p%q", "t\\u", "\\\""};
        // Compared as numbers, all three ids would be 42 and none would be dropped.
        QTest::newRow("ids are texts, not numbers")
            << QStringList{"42", "042", "42.0"} << QStringList{"42"} << QStringList{"42"};
    }
    void syncReplacesTheListKeepingDraftsAndMessages()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, expected);
        // Every stored conversation gets its own draft and one message, the two things a sync must
        // not touch.
        for (const QString& id : stored) {
            Conversation c = conversation(id);
            c.draft = QStringLiteral("draft of ") + id;
            awaitTask(dao_->upsertConversation(c));
            addMessage(id);
        }
        const QStringList messagesBefore = messageOwners();
        int deliveries = 0;
        auto watch = dao_->watchConversations([&](const QList<Conversation>&) { ++deliveries; });
        // Lets the first delivery arrive before the sync. Otherwise it could be merged with the
        // one the sync causes, and the count at the end would mean nothing.
        barrier(*db_);
        // One millisecond later than the stored rows, so updated_at tells which rows the sync
        // wrote.
        clock_->setNowMs(kNow + 1);

        test::LogCapture log;
        QList<Conversation> list;
        for (const QString& id : listed) {
            Conversation c = conversation(id);
            c.displayName = QStringLiteral("server name of ") + id;
            c.draft = QStringLiteral("never written");
            list.append(c);
        }
        awaitTask(dao_->syncConversations(list));
        barrier(*db_);

        const QList<QJsonObject> after = rows();
        QCOMPARE(idsOf(after), expected);
        for (const QJsonObject& row : after) {
            const QString id = row.value(u"id").toString();
            // A row that was there before keeps its draft, and a new one starts with an empty
            // draft, although the list carries a draft for each. After an empty list the kept rows
            // are not in listed, so their name and time are not compared.
            const bool wasStored = stored.contains(id);
            QCOMPARE(row.value(u"draft").toString(),
                     wasStored ? QStringLiteral("draft of ") + id : QString());
            if (listed.contains(id)) {
                QCOMPARE(row.value(u"display_name").toString(),
                         QStringLiteral("server name of ") + id);
                QCOMPARE(row.value(u"updated_at").toInteger(), kNow + 1);
            }
        }
        // Messages of dropped conversations stay.
        QCOMPARE(messageOwners(), messagesBefore);
        // The whole batch reaches watchers at once.
        QCOMPARE(deliveries, listed.isEmpty() ? 1 : 2);
        QCOMPARE(log.linesContaining(kEmptyListLine).size(), listed.isEmpty() ? 1 : 0);
        // Checks that following the changes ended at the same list a full read gives.
        QCOMPARE(idsOf(*watch.latest()), idsOf(awaitTask(dao_->allConversations())));
    }

    // A listed conversation whose last message this store knows as
    // recalled shows the recall line, whether or not the list names every
    // stored row.
    void aSyncShowsTheRecallOfAListedLastMessage_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("the list names every row") << QStringList{"a", "b"};
        QTest::newRow("a row left out") << QStringList{"a", "b", "gone"};
    }
    void aSyncShowsTheRecallOfAListedLastMessage()
    {
        QFETCH(QStringList, stored);
        for (const QString& id : stored)
            awaitTask(dao_->upsertConversation(conversation(id)));
        // Conversation "a" gets a recalled message with a notice, "b" an ordinary one. The 'gone'
        // in this text is the notice and has nothing to do with the id "gone" in the data.
        awaitTask(db_->execute(
            QStringLiteral("INSERT INTO db_messages (conversation_id, content, send_time, is_undo, "
                           "extra) VALUES ('a', 'secret', 500, 1, '{\"recallNotice\":\"gone\"}'), "
                           "('b', 'kept', 500, 0, '{}')"),
            {}));
        QList<Conversation> list;
        for (const QString& id : {"a", "b"}) {
            // Time and content are those of the stored message, so the server still presents the
            // recalled text "secret" as the last message of "a".
            Conversation c = conversation(id, 0, 500);
            c.lastContent = id == QStringLiteral("a") ? QStringLiteral("secret")
                                                       : QStringLiteral("kept");
            c.lastType = QStringLiteral("text");
            list.append(c);
        }
        awaitTask(dao_->syncConversations(list));

        const QList<QJsonObject> after = rows();
        QCOMPARE(idsOf(after), (QStringList{"a", "b"}));
        for (const QJsonObject& row : after) {
            // For "a" both columns must change: the type to the recalled marker and the content to
            // the notice text. "b" shows that an ordinary last message is left as the server sent
            // it.
            const bool recalled = row.value(u"id").toString() == QStringLiteral("a");
            QCOMPARE(row.value(u"last_type").toString(),
                     recalled ? Conversation::recalledLastType : QStringLiteral("text"));
            QCOMPARE(row.value(u"last_content").toString(),
                     recalled ? QStringLiteral("gone") : QStringLiteral("kept"));
        }
    }

    // The first trigger stops the third of three writes, after "a" has been renamed and "new"
    // inserted. The second lets all three through and stops the removal of "c", which is not
    // listed. In both cases the earlier steps have to be rolled back.
    void aFailingSyncChangesNothing_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("an insert fails")
            << "CREATE TRIGGER refuse BEFORE INSERT ON db_conversations WHEN NEW.id = 'boom' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END";
        QTest::newRow("the delete fails after the inserts")
            << "CREATE TRIGGER refuse BEFORE DELETE ON db_conversations WHEN OLD.id = 'c' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END";
    }
    void aFailingSyncChangesNothing()
    {
        QFETCH(QString, trigger);
        for (const QString& id : {"a", "b", "c"})
            awaitTask(dao_->upsertConversation(conversation(id)));
        refuse(trigger);
        const QList<QJsonObject> before = rows();
        // Stays at 1, the first delivery: a sync that is rolled back must not reach the watcher.
        int deliveries = 0;
        auto watch = dao_->watchConversations([&](const QList<Conversation>&) { ++deliveries; });
        barrier(*db_);

        Conversation renamed = conversation(QStringLiteral("a"));
        renamed.displayName = QStringLiteral("renamed");
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao_->syncConversations(
                                               {renamed, conversation(QStringLiteral("new")),
                                                conversation(QStringLiteral("boom"))})));
        barrier(*db_);
        QCOMPARE(rows(), before);
        QCOMPARE(deliveries, 1);
    }

    void aSyncListLongerThanTheParameterLimit()
    {
        // SQLite allows 32766 parameters in one statement.
        QList<Conversation> many;
        // 40000 ids would exceed that limit even with a single parameter per conversation.
        for (int i = 0; i < 40000; ++i)
            many.append(conversation(QStringLiteral("c%1").arg(i), 0, i));
        // The removal of unlisted rows copes with this because deleteUnlistedSql takes the ids as
        // one parameter, a JSON array.
        awaitTask(dao_->syncConversations(many));
        QCOMPARE(
            awaitTask(db_->select(QStringLiteral("SELECT COUNT(*) AS n FROM db_conversations")))
                .first()
                .int64(QStringLiteral("n")),
            40000);
        // mid(39998) leaves the last two conversations, so this single sync removes 39998 rows.
        awaitTask(dao_->syncConversations(many.mid(39998)));
        QCOMPARE(idsOf(rows()), (QStringList{"c39998", "c39999"}));
    }

    // The order under test: rows with is_top exactly 1 first, then by time with the newest first,
    // and ties in table order. Times of zero or below are all equally unknown, so -5 ahead of 0 in
    // the table stays ahead of it. An is_top of 2 or -1 does not pin.
    void listOrder_data()
    {
        QTest::addColumn<QStringList>("table"); // "id top time", in table order
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a pinned one without messages before a recent one")
            << QStringList{"a 0 5000", "b 1 0"} << QStringList{"b", "a"};
        QTest::newRow("newest first")
            << QStringList{"a 0 1000", "b 0 3000", "c 0 2000"} << QStringList{"b", "c", "a"};
        QTest::newRow("unknown times last, in table order")
            << QStringList{"a 0 0", "b 0 1000", "c 0 0"} << QStringList{"b", "a", "c"};
        QTest::newRow("equal times keep table order")
            << QStringList{"c 0 1000", "a 0 1000", "b 0 1000"} << QStringList{"c", "a", "b"};
        QTest::newRow("the pinned ones are sorted too")
            << QStringList{"a 1 1000", "b 0 9000", "c 1 2000", "d 1 0"}
            << QStringList{"c", "a", "d", "b"};
        QTest::newRow("a negative time counts as unknown")
            << QStringList{"a 0 -5", "b 0 0", "c 0 10"} << QStringList{"c", "a", "b"};
        QTest::newRow("two separate swaps")
            << QStringList{"a 0 3", "b 0 4", "c 0 1", "d 0 2"} << QStringList{"b", "a", "d", "c"};
        QTest::newRow("only 1 pins")
            << QStringList{"a 0 1", "b 2 0", "c -1 0"} << QStringList{"a", "b", "c"};
    }
    void listOrder()
    {
        QFETCH(QStringList, table);
        QFETCH(QStringList, expected);
        for (const QString& entry : table) {
            // "b 1 0" becomes id "b", pinned, with no time.
            const QStringList parts = entry.split(u' ');
            awaitTask(dao_->upsertConversation(
                conversation(parts.at(0), parts.at(1).toLongLong(), parts.at(2).toLongLong())));
        }
        // Both ways to get the list are checked, as the watched one is kept apart from the full
        // read and could sort differently.
        auto watch = dao_->watchConversations();
        barrier(*db_);
        QCOMPARE(idsOf(*watch.latest()), expected);
        QCOMPARE(idsOf(awaitTask(dao_->allConversations())), expected);

        // Rewriting a row keeps its place in the table.
        awaitTask(dao_->upsertConversation(conversation(expected.first())));
        awaitTask(dao_->upsertConversation(conversation(expected.last())));
        // A write that deletes and inserts again, as INSERT OR REPLACE does in SQLite, would move
        // the row to the end of the table, and conversations with equal times would then swap
        // places. Only the table order is checked here, since the rewrites also reset pin and
        // time.
        QCOMPARE(idsOf(rows()), [&] {
            QStringList ids;
            for (const QString& entry : table)
                ids.append(entry.section(u' ', 0, 0));
            return ids;
        }());
    }

    // The count leaves out the first delivery. An op is a verb, with the id it applies to after a
    // space where it needs one; "zz" has no row.
    void theWatchDeliversOnRealChangesOnly_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("deliveries");
        QTest::newRow("clearUnread of an unread conversation") << "clearUnread a" << 1;
        QTest::newRow("clearUnread of a read conversation") << "clearUnread b" << 0;
        QTest::newRow("clearUnread of a missing row") << "clearUnread zz" << 0;
        QTest::newRow("saveDraft of a new text") << "saveDraft a" << 1;
        QTest::newRow("saveDraft of the same text at the same time") << "saveDraft b" << 0;
        QTest::newRow("patch of a missing row") << "patch zz" << 0;
        QTest::newRow("an empty patch at the same time") << "emptyPatch a" << 0;
        // With the clock moved the stamp differs, and that alone counts as a change. In the row
        // above, the same stamp is written again and nothing is delivered.
        QTest::newRow("an empty patch later") << "emptyPatchLater a" << 1;
        QTest::newRow("upsert of the stored values") << "upsertSame a" << 0;
        QTest::newRow("upsert of new values") << "upsertPinned a" << 1;
        // The list is what the rows read as: the same map in another spelling
        // changes nothing in it.
        QTest::newRow("a map rewritten in another spelling") << "respell a" << 0;
        QTest::newRow("sync of the stored list") << "syncSame" << 0;
        QTest::newRow("sync dropping a row") << "syncOnlyA" << 1;
        QTest::newRow("an empty sync") << "syncEmpty" << 0;
        QTest::newRow("delete") << "delete a" << 1;
        QTest::newRow("delete of a missing row") << "delete zz" << 0;
        QTest::newRow("clear") << "clear" << 1;
        QTest::newRow("clear of an empty table") << "clearEmpty" << 0;
        QTest::newRow("a write to the messages only") << "message a" << 0;
    }
    // Two rows are stored: "a" with three unread messages, and "b" read and more recent, so the
    // list starts as b, a.
    void theWatchDeliversOnRealChangesOnly()
    {
        QFETCH(QString, op);
        QFETCH(int, deliveries);
        Conversation a = conversation(QStringLiteral("a"), 0, 1000);
        a.unread = 3;
        a.isAt = 1;
        a.draft = QStringLiteral("d");
        Conversation b = conversation(QStringLiteral("b"), 0, 2000);
        b.draft = QStringLiteral("same");
        awaitTask(dao_->upsertConversation(a));
        awaitTask(dao_->upsertConversation(b));

        // Emptied before the watch starts, so that the clear further down finds nothing to remove.
        if (op == u"clearEmpty")
            awaitTask(dao_->clearConversations());

        QList<QList<Conversation>> seen;
        auto watch =
            dao_->watchConversations([&](const QList<Conversation>& list) { seen.append(list); });
        barrier(*db_);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(idsOf(seen.first()),
                 op == u"clearEmpty" ? QStringList{} : (QStringList{"b", "a"}));
        // Drops the first delivery, so that only those caused by the operation are counted.
        seen.clear();

        const QString target = op.section(u' ', 1);
        const QString verb = op.section(u' ', 0, 0);
        if (verb == u"clearUnread") {
            awaitTask(dao_->clearUnread(target));
        } else if (verb == u"saveDraft") {
            // For "a" the draft goes from "d" to "new". For "b" it is the text already stored,
            // written at the unchanged clock time, so the row ends up identical.
            awaitTask(dao_->saveDraft(target, target == u"a" ? QStringLiteral("new")
                                                             : QStringLiteral("same")));
        } else if (verb == u"patch") {
            DbConversationsCompanion pin;
            pin.isTop = qint64(1);
            awaitTask(dao_->patchConversation(target, pin));
        } else if (verb == u"emptyPatch") {
            awaitTask(dao_->patchConversation(target, {}));
        } else if (verb == u"emptyPatchLater") {
            clock_->setNowMs(kNow + 1);
            awaitTask(dao_->patchConversation(target, {}));
        } else if (verb == u"upsertSame") {
            awaitTask(dao_->upsertConversation(a));
        } else if (verb == u"upsertPinned") {
            Conversation pinned = a;
            pinned.isTop = 1;
            awaitTask(dao_->upsertConversation(pinned));
        } else if (verb == u"syncSame") {
            awaitTask(dao_->syncConversations({a, b}));
        } else if (verb == u"syncOnlyA") {
            awaitTask(dao_->syncConversations({a}));
        } else if (verb == u"syncEmpty") {
            awaitTask(dao_->syncConversations({}));
        } else if (verb == u"delete") {
            awaitTask(dao_->deleteConversation(target));
        } else if (verb == u"clear" || verb == u"clearEmpty") {
            awaitTask(dao_->clearConversations());
        } else if (verb == u"respell") {
            // Written by SQL because the DAO stores an empty map as '{}'. The row does change
            // here, but it reads as the same conversation.
            awaitTask(db_->execute(
                QStringLiteral("UPDATE db_conversations SET extra = '{ }' WHERE id = ?"), {target}));
        } else if (verb == u"message") {
            addMessage(target);
        } else {
            QFAIL("unknown op");
        }
        // Without this wait, a row that expects no delivery would pass simply because one was
        // still on its way.
        barrier(*db_);
        QCOMPARE(seen.size(), deliveries);
        if (!seen.isEmpty())
            QCOMPARE(idsOf(seen.last()), idsOf(awaitTask(dao_->allConversations())));
    }

    // The watched list follows writes row by row; after every kind of write
    // it is the list a full read gives (order, ties in table order, pins).
    void theFollowedListIsTheFullListAfterEveryWrite()
    {
        // Gives many ties and pins to sort: eight conversations share each time from 0 to 4000,
        // and every seventh, from c0 to c35, is pinned.
        for (int i = 0; i < 40; ++i)
            awaitTask(dao_->upsertConversation(
                conversation(QStringLiteral("c%1").arg(i), i % 7 == 0, 1000 * (i % 5))));
        auto watch = dao_->watchConversations();
        // Compares the followed list with a full read after each step. A failing QVERIFY2 returns
        // from the lambda only, so later steps still run; the step name tells which one differed.
        const auto check = [&](const char* step) {
            barrier(*db_);
            QVERIFY2(*watch.latest() == awaitTask(dao_->allConversations()), step);
        };
        check("first");

        DbConversationsCompanion later;
        later.lastSendTime = qint64(3000); // ties with others in the middle
        // c39 drops from time 4000 to 3000. Being the last in the table, it belongs behind c38,
        // the last of the unpinned ones with that time.
        awaitTask(dao_->patchConversation(QStringLiteral("c39"), later));
        check("a tie moves by table order");
        DbConversationsCompanion pin;
        pin.isTop = qint64(1);
        // c3 joins the pinned ones with time 3000, the same as c28. It comes earlier in the table,
        // so the pinned part becomes c14, c3, c28, c7, c21, c0, c35.
        awaitTask(dao_->patchConversation(QStringLiteral("c3"), pin));
        check("pinned");
        // Time 500 puts it between the conversations at 1000 and those without a time, not at
        // either end.
        awaitTask(dao_->upsertConversation(conversation(QStringLiteral("new"), 0, 500)));
        check("inserted");
        awaitTask(dao_->deleteConversation(QStringLiteral("c10")));
        check("deleted");
        // c11 has nothing unread, so this checks that a write without effect leaves the list as it
        // was.
        awaitTask(dao_->clearUnread(QStringLiteral("c11")));
        check("nothing changed");
        QList<Conversation> server;
        // Lists c0, c2 and so on up to c58, all unpinned and with new times. One sync thus
        // rewrites rows, brings back the deleted c10, adds c40 to c58 and removes the odd ids
        // together with "new".
        for (int i = 0; i < 30; ++i)
            server.append(conversation(QStringLiteral("c%1").arg(i * 2), 0, 100 * i));
        awaitTask(dao_->syncConversations(server));
        check("synced: rows rewritten and rows deleted");
        QList<Conversation> many;
        // Replaces the 30 rows by 600 others in one sync. There are just 13 different times, so
        // much of the order rests on ties.
        for (int i = 0; i < 600; ++i)
            many.append(conversation(QStringLiteral("m%1").arg(i), i % 11 == 0, i % 13));
        awaitTask(dao_->syncConversations(many));
        check("synced: more rows than a write names");
        awaitTask(dao_->clearConversations());
        check("cleared");
    }

    // The messages column is sorted and holds one entry per message. In "delete _" the id is a
    // LIKE wildcard for a single character: matched as a pattern it would take both "a" and "b".
    void deletesAndMessages_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QStringList>("conversations");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("delete takes the conversation's messages along")
            << "delete a" << QStringList{"b"} << QStringList{"b", "orphan"};
        QTest::newRow("delete of a missing row")
            << "delete zz" << QStringList{"a", "b"} << QStringList{"a", "a", "b", "orphan"};
        QTest::newRow("delete of an id only like another")
            << "delete _" << QStringList{"a", "b"} << QStringList{"a", "a", "b", "orphan"};
        QTest::newRow("clear leaves the messages")
            << "clear" << QStringList{} << QStringList{"a", "a", "b", "orphan"};
    }
    void deletesAndMessages()
    {
        QFETCH(QString, op);
        QFETCH(QStringList, conversations);
        QFETCH(QStringList, messages);
        awaitTask(dao_->upsertConversation(conversation(QStringLiteral("a"))));
        awaitTask(dao_->upsertConversation(conversation(QStringLiteral("b"))));
        // "a" owns two messages, so a delete that removed just one would show. "orphan" has no
        // conversation, and its message has to survive every operation.
        for (const QString& owner : {"a", "a", "b", "orphan"})
            addMessage(owner);
        if (op == u"clear")
            awaitTask(dao_->clearConversations());
        else
            awaitTask(dao_->deleteConversation(op.section(u' ', 1)));
        QCOMPARE(idsOf(rows()), conversations);
        QCOMPARE(messageOwners(), messages);
    }

    // Pins down the query plans, so that a changed statement or index that makes SQLite scan or
    // sort more than needed fails here and not just on a large store.
    void hotQueriesUseAnIndex_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<SqlParams>("params");
        // Lines the plan must hold; no plan may sort in a temporary tree or
        // run a subquery again for every row.
        QTest::addColumn<QString>("uses");
        const SqlTable& table = AppDatabase::dbConversations();
        // The index SQLite creates by itself for the uniqueness of the id column. SEARCH means a
        // direct lookup, where SCAN would mean reading through the table.
        const QString byKey = QStringLiteral(
            "SEARCH db_conversations USING INDEX sqlite_autoindex_db_conversations_1 (id=?)");
        // Built from the table definition for the two columns a typical patch sets, pin and stamp.
        // The parameters follow that order, with the id last.
        const QString patch = table.updateSql(
            table.checkUpdate({{QStringLiteral("is_top"), 1}, {QStringLiteral("updated_at"), 1}}),
            QStringLiteral("id"));
        QTest::newRow("find") << ConversationDao::selectByIdSql() << SqlParams{"a"} << byKey;
        QTest::newRow("patch") << patch << SqlParams{1, 1, "a"} << byKey;
        QTest::newRow("clearUnread")
            << ConversationDao::clearUnreadSql() << SqlParams{"a"} << byKey;
        QTest::newRow("delete") << ConversationDao::deleteByIdSql() << SqlParams{"a"} << byKey;
        QTest::newRow("the deleted conversation's messages")
            << ConversationDao::deleteMessagesSql() << SqlParams{"a"}
            << "SEARCH db_messages USING INDEX idx_messages_* (conversation_id=?)";
        // The whole table is the answer: one pass, no sort in SQL.
        QTest::newRow("the list") << ConversationDao::selectAllSql() << SqlParams{}
                                  << "SCAN db_conversations";
        // Its size, to reserve the list: the pages of the smallest index
        // counted, no row read.
        QTest::newRow("the list's size") << ConversationDao::countAllSql() << SqlParams{}
                                         << "SCAN db_conversations USING COVERING INDEX *";
        // Every row is visited once; the listed ids become one lookup list,
        // built once, not searched per row.
        QTest::newRow("the rows a sync drops")
            << ConversationDao::deleteUnlistedSql() << SqlParams{"[\"a\"]"}
            << "SCAN db_conversations\nLIST SUBQUERY 1";
    }
    void hotQueriesUseAnIndex()
    {
        QFETCH(QString, sql);
        QFETCH(SqlParams, params);
        QFETCH(QString, uses);
        const QString plan = test::queryPlan(*db_, sql, params);
        const QStringList lines = plan.split(u'\n');
        // "*" in a line: any index of that family (every message index
        // leads with the conversation).
        for (const QString& line : uses.split(u'\n')) {
            // The converted pattern is anchored, so a plan line has to match from end to end. The
            // "?" in an expected line is a wildcard for one character and so also fits the "?"
            // SQLite prints.
            const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(line));
            // The expected lines may appear in any order and among others. On a failure the whole
            // plan is printed.
            QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                                 [&pattern](const QString& l) { return pattern.match(l).hasMatch(); }),
                     qPrintable(plan));
        }
        QVERIFY2(!plan.contains(u"TEMP B-TREE"), qPrintable(plan));
        QVERIFY2(!plan.contains(u"CORRELATED"), qPrintable(plan));
    }

    // An empty path gives a database that can't be opened. Constructing it and the DAO still
    // succeeds; the error surfaces as SqlError from each call that needs the database.
    void aDatabaseThatCannotOpenFailsEveryCall()
    {
        AppDatabase broken{QString()};
        ConversationDao dao(broken, *clock_);
        const Conversation a = conversation(QStringLiteral("a"));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.upsertConversation(a)));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.findConversation(a.id)));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.patchConversation(a.id, {})));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.saveDraft(a.id, a.id)));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.clearUnread(a.id)));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.deleteConversation(a.id)));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.allConversations()));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.syncConversations({a})));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(dao.clearConversations()));
        // An empty list never reaches the database.
        test::LogCapture log;
        // Must not throw, unlike the sync with one conversation above: the empty list is logged
        // and ignored first.
        awaitTask(dao.syncConversations({}));
        QCOMPARE(log.linesContaining(kEmptyListLine).size(), 1);

        auto watch = dao.watchConversations();
        // A watch has no task to throw from, so the failure arrives as a signal, and the wait runs
        // the event loop that delivers it.
        QSignalSpy failed(watch.notifier(), &SqlWatchReceiver::failed);
        QVERIFY(failed.wait(5000));
        // No list at all, which a caller can tell apart from an empty table, where latest points
        // to an empty list.
        QVERIFY(watch.latest() == nullptr);
    }
};

// Runs with a core application only: the tests need an event loop for tasks and signals but no
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestConversationDao)
#include "tst_conversation_dao.moc"
