/*
 * Opens real SQLite files in a throwaway folder and checks what the message store makes of them:
 * schema, upgrades, record types, change watches and query plans. Starting states come from an SQL
 * script run on a raw connection, or from an earlier AppDatabase whose inner block has ended. Jobs
 * go through onWorker(), which hands a lambda to the store's worker and waits, so the comparisons
 * run on the test's own thread. Stores open on one file at the same time share a worker; a test
 * that needs a real reopening must therefore let the earlier stores go first. The expected schema
 * is spelled out here as text, so a schema change has to be made here too.
 */
#include "core/platform/window_container.h"
#include "core/util/app_paths.h"
#include "data/db/app_database.h"
#include "data/db/message_dao.h"
#include "data/db/sql_error.h"
#include "db_test_util.h"

#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tessaro;
using tessaro::test::awaitTask;

namespace {

// The schema of version 3, written out independently of the product's
// table descriptions: "name TYPE notnull default pk" per column, in order.
const QStringList kConversationColumns{
    "id TEXT 1 - 1",
    "display_name TEXT 1 '' 0",
    "avatar TEXT 1 '' 0",
    "last_content TEXT 1 '' 0",
    "last_send_time INTEGER 1 0 0",
    "last_type TEXT 1 'text' 0",
    "is_group INTEGER 1 0 0",
    "unread INTEGER 1 0 0",
    "is_at INTEGER 1 0 0",
    "is_top INTEGER 1 0 0",
    "is_notice INTEGER 1 1 0",
    "role INTEGER 1 0 0",
    "dep_id INTEGER 1 0 0",
    "is_online INTEGER 1 0 0",
    "draft TEXT 1 '' 0",
    "extra TEXT 1 '' 0",
    "updated_at INTEGER 1 0 0",
};
// A "-" in the fourth place means that the column has no default, which is not the same as the
// default ''. The order is that of a newly created table; a file upgraded from version 1 holds the
// same entries in another order and is compared sorted.
const QStringList kMessageColumns{
    "local_id INTEGER 1 - 1",    "server_id INTEGER 0 - 0",    "msg_id TEXT 0 - 0",
    "client_id TEXT 0 - 0",      "status TEXT 1 'sent' 0",     "conversation_id TEXT 1 - 0",
    "from_user_id TEXT 1 '' 0",  "from_user_name TEXT 1 '' 0", "from_user_avatar TEXT 1 '' 0",
    "to_contact_id TEXT 1 '' 0", "to_user TEXT 1 '' 0",        "type TEXT 1 'text' 0",
    "content TEXT 1 '' 0",       "send_time INTEGER 1 0 0",    "at_users TEXT 1 '[]' 0",
    "ext TEXT 1 '{}' 0",         "is_group INTEGER 1 0 0",     "is_read INTEGER 1 0 0",
    "is_undo INTEGER 1 0 0",     "is_mobile INTEGER 1 0 0",    "extra TEXT 1 '' 0",
};
// Compared in this exact order for upgraded files as well: versions 1 and 2 have no contacts
// table, so the upgrade creates it whole, and the version 3 script already declares the columns in
// this order.
const QStringList kContactColumns{
    "id TEXT 1 - 1",
    "display_name TEXT 1 '' 0",
    "real_name TEXT 1 '' 0",
    "avatar TEXT 1 '' 0",
    "is_group INTEGER 1 0 0",
    "index_letter TEXT 1 '' 0",
    "name_py TEXT 1 '' 0",
    "account TEXT 1 '' 0",
    "is_online INTEGER 1 0 0",
    "role INTEGER 1 0 0",
    "owner_id TEXT 1 '' 0",
    "extra TEXT 1 '' 0",
    "updated_at INTEGER 1 0 0",
};

// The last number is the column's place in the primary key, not a flag: 1 for conversation_id and
// 2 for older_server_id make a key of two columns, so one conversation can have several holes.
const QStringList kHoleColumns{
    "conversation_id TEXT 1 - 1", "older_server_id INTEGER 1 - 2",
    "newer_send_time INTEGER 1 - 0", "newer_server_id INTEGER 1 - 0",
    "newer_last_id TEXT 1 '' 0",
};

// Files as the earlier versions of the application left them.
const char* const kVersion1 = R"(
CREATE TABLE db_conversations (id TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '',
  avatar TEXT NOT NULL DEFAULT '', last_content TEXT NOT NULL DEFAULT '',
  last_send_time INTEGER NOT NULL DEFAULT 0, last_type TEXT NOT NULL DEFAULT 'text',
  is_group INTEGER NOT NULL DEFAULT 0, unread INTEGER NOT NULL DEFAULT 0, is_at INTEGER NOT NULL DEFAULT 0,
  is_top INTEGER NOT NULL DEFAULT 0, is_notice INTEGER NOT NULL DEFAULT 1, role INTEGER NOT NULL DEFAULT 0,
  dep_id INTEGER NOT NULL DEFAULT 0, is_online INTEGER NOT NULL DEFAULT 0, draft TEXT NOT NULL DEFAULT '',
  extra TEXT NOT NULL DEFAULT '', updated_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id));
CREATE TABLE db_messages (local_id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, server_id INTEGER,
  msg_id TEXT, conversation_id TEXT NOT NULL, from_user_id TEXT NOT NULL DEFAULT '',
  from_user_name TEXT NOT NULL DEFAULT '', from_user_avatar TEXT NOT NULL DEFAULT '',
  to_contact_id TEXT NOT NULL DEFAULT '', to_user TEXT NOT NULL DEFAULT '', type TEXT NOT NULL DEFAULT 'text',
  content TEXT NOT NULL DEFAULT '', send_time INTEGER NOT NULL DEFAULT 0, at_users TEXT NOT NULL DEFAULT '[]',
  ext TEXT NOT NULL DEFAULT '{}', is_group INTEGER NOT NULL DEFAULT 0, is_read INTEGER NOT NULL DEFAULT 0,
  is_undo INTEGER NOT NULL DEFAULT 0, is_mobile INTEGER NOT NULL DEFAULT 0, extra TEXT NOT NULL DEFAULT '');
CREATE INDEX idx_messages_conversation ON db_messages (conversation_id, send_time);
CREATE UNIQUE INDEX idx_messages_msg_id ON db_messages (msg_id);
INSERT INTO db_conversations (id, display_name, unread, draft) VALUES ('u1', 'Alice', 2, 'half typed');
INSERT INTO db_messages (server_id, msg_id, conversation_id, from_user_id, content, send_time, is_read)
  VALUES (11, 'm1', 'u1', 'u1', 'hello', 1000, 1), (12, 'm2', 'u1', 'me', 'hi', 2000, 0);
PRAGMA user_version = 1;
)";

// Differs from version 1 by client_id and status in db_messages. The second message is stored as
// 'failed' with client id 'c-2', values unlike the column defaults, so an upgrade that refilled
// these columns would be noticed.
const char* const kVersion2 = R"(
CREATE TABLE db_conversations (id TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '',
  avatar TEXT NOT NULL DEFAULT '', last_content TEXT NOT NULL DEFAULT '',
  last_send_time INTEGER NOT NULL DEFAULT 0, last_type TEXT NOT NULL DEFAULT 'text',
  is_group INTEGER NOT NULL DEFAULT 0, unread INTEGER NOT NULL DEFAULT 0, is_at INTEGER NOT NULL DEFAULT 0,
  is_top INTEGER NOT NULL DEFAULT 0, is_notice INTEGER NOT NULL DEFAULT 1, role INTEGER NOT NULL DEFAULT 0,
  dep_id INTEGER NOT NULL DEFAULT 0, is_online INTEGER NOT NULL DEFAULT 0, draft TEXT NOT NULL DEFAULT '',
  extra TEXT NOT NULL DEFAULT '', updated_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id));
CREATE TABLE db_messages (local_id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, server_id INTEGER,
  msg_id TEXT, client_id TEXT, status TEXT NOT NULL DEFAULT 'sent', conversation_id TEXT NOT NULL,
  from_user_id TEXT NOT NULL DEFAULT '', from_user_name TEXT NOT NULL DEFAULT '',
  from_user_avatar TEXT NOT NULL DEFAULT '', to_contact_id TEXT NOT NULL DEFAULT '',
  to_user TEXT NOT NULL DEFAULT '', type TEXT NOT NULL DEFAULT 'text', content TEXT NOT NULL DEFAULT '',
  send_time INTEGER NOT NULL DEFAULT 0, at_users TEXT NOT NULL DEFAULT '[]', ext TEXT NOT NULL DEFAULT '{}',
  is_group INTEGER NOT NULL DEFAULT 0, is_read INTEGER NOT NULL DEFAULT 0, is_undo INTEGER NOT NULL DEFAULT 0,
  is_mobile INTEGER NOT NULL DEFAULT 0, extra TEXT NOT NULL DEFAULT '');
CREATE INDEX idx_messages_conversation ON db_messages (conversation_id, send_time);
CREATE UNIQUE INDEX idx_messages_msg_id ON db_messages (msg_id);
INSERT INTO db_conversations (id, display_name, unread, draft) VALUES ('u1', 'Alice', 2, 'half typed');
INSERT INTO db_messages (server_id, msg_id, client_id, status, conversation_id, from_user_id, content, send_time, is_read)
  VALUES (11, 'm1', NULL, 'sent', 'u1', 'u1', 'hello', 1000, 1), (12, 'm2', 'c-2', 'failed', 'u1', 'me', 'hi', 2000, 0);
PRAGMA user_version = 2;
)";

// Version 3 added the contacts to version 2.
const QString kVersion3 = QString::fromUtf8(kVersion2).replace(
    QStringLiteral("PRAGMA user_version = 2;"),
    QStringLiteral("CREATE TABLE db_contacts (id TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '',\n"
                   "  real_name TEXT NOT NULL DEFAULT '', avatar TEXT NOT NULL DEFAULT '',\n"
                   "  is_group INTEGER NOT NULL DEFAULT 0, index_letter TEXT NOT NULL DEFAULT '',\n"
                   "  name_py TEXT NOT NULL DEFAULT '', account TEXT NOT NULL DEFAULT '',\n"
                   "  is_online INTEGER NOT NULL DEFAULT 0, role INTEGER NOT NULL DEFAULT 0,\n"
                   "  owner_id TEXT NOT NULL DEFAULT '', extra TEXT NOT NULL DEFAULT '',\n"
                   "  updated_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id));\n"
                   "PRAGMA user_version = 3;"));

QStringList columnsOf(SqlConnection& c, const QString& table)
{
    QStringList columns;
    for (const SqlRow& row :
         c.select(QStringLiteral("SELECT * FROM pragma_table_info(?) ORDER BY cid"), {table})) {
        // dflt_value holds the default as SQL source text, quotes included: DEFAULT 'text' arrives
        // as 'text' with its quotes and DEFAULT 0 as 0. It is NULL when the column declares no
        // default.
        const SqlValue dflt = row.value(QStringLiteral("dflt_value"));
        // The first arg() call fills %1 and %2 together, and each later call fills the lowest
        // marker left: notnull, then the default, then pk. The unread column thus becomes "unread
        // INTEGER 1 0 0".
        columns.append(QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(row.text(QStringLiteral("name")), row.text(QStringLiteral("type")))
                           .arg(row.int64(QStringLiteral("notnull")))
                           .arg(dflt.isNull() ? QStringLiteral("-") : dflt.toText())
                           .arg(row.int64(QStringLiteral("pk"))));
    }
    return columns;
}

// Takes its list by value, so the shared constants passed to it keep their order. For comparisons
// where the set of columns matters but not their position.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Returns the CREATE INDEX statement SQLite keeps for the name, or an empty string when there is
// no such index, so isEmpty() doubles as a test for existence. From the index name on, the text is
// kept as it was written, so spacing counts in comparisons.
QString indexSql(SqlConnection& c, const QString& name)
{
    const auto row = c.selectOne(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"), {name});
    return row ? row->text(QStringLiteral("sql")) : QString();
}

// Fills every message column but local_id, which the database assigns. Each value differs from its
// column's default, so a field lost on the way in or out cannot pass for a stored one. Keep it in
// step with expectedMessage(), which lists the same values as a record.
DbMessagesCompanion fullMessage(const QString& msgId)
{
    DbMessagesCompanion m;
    // The number is 2^53 + 1, the first whole number a double cannot hold: a detour through
    // floating point would give back 9007199254740992 and fail the comparison.
    m.serverId = std::optional<qint64>(9'007'199'254'740'993); // above 2^53
    m.msgId = std::optional<QString>(msgId);
    m.clientId = std::optional<QString>(QStringLiteral("client-1"));
    m.status = QStringLiteral("going");
    m.conversationId = QStringLiteral("group-7");
    m.fromUserId = QStringLiteral("u2");
    m.fromUserName = QStringLiteral("鲍勃");
    m.fromUserAvatar = QStringLiteral("https://img.example/b.png");
    m.toContactId = QStringLiteral("group-7");
    m.toUser = QStringLiteral("7");
    m.type = QStringLiteral("image");
    m.content = QStringLiteral("https://img.example/p.jpg");
    m.sendTime = qint64(1'700'000'000'123);
    m.atUsers = QStringLiteral(R"(["u1","u3"])");
    m.ext = QStringLiteral(R"({"w":1})");
    m.isGroup = qint64(1);
    m.isRead = qint64(1);
    m.isUndo = qint64(1);
    m.isMobile = qint64(1);
    m.extra = QStringLiteral(R"({"k":"v"})");
    return m;
}

// The record that fullMessage() must read back as. The caller passes the local id it expects,
// since that depends on how many rows the table has had before.
DbMessage expectedMessage(qint64 localId, const QString& msgId)
{
    DbMessage m;
    m.localId = localId;
    m.serverId = 9'007'199'254'740'993;
    m.msgId = msgId;
    m.clientId = QStringLiteral("client-1");
    m.status = QStringLiteral("going");
    m.conversationId = QStringLiteral("group-7");
    m.fromUserId = QStringLiteral("u2");
    m.fromUserName = QStringLiteral("鲍勃");
    m.fromUserAvatar = QStringLiteral("https://img.example/b.png");
    m.toContactId = QStringLiteral("group-7");
    m.toUser = QStringLiteral("7");
    m.type = QStringLiteral("image");
    m.content = QStringLiteral("https://img.example/p.jpg");
    m.sendTime = 1'700'000'000'123;
    m.atUsers = QStringLiteral(R"(["u1","u3"])");
    m.ext = QStringLiteral(R"({"w":1})");
    m.isGroup = 1;
    m.isRead = 1;
    m.isUndo = 1;
    m.isMobile = 1;
    m.extra = QStringLiteral(R"({"k":"v"})");
    return m;
}

} // namespace

// The fixture owns just the folder. Tests open their own stores, because many have to prepare the
// file first, open it twice, or close it in the middle.
class TestAppDatabase : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;

    // Names a subfolder that is not created here, so a store opened on it has to make the folder
    // itself.
    QString documents() const { return dir_->filePath(QStringLiteral("documents")); }

    // Builds the file through a bare SqlConnection, so none of AppDatabase's creation or upgrade
    // steps touch it. The connection ends with this function, and the call has to come before the
    // test opens its store.
    void writeFixture(const QString& script)
    {
        SqlConnection c;
        c.open(AppDatabase::pathIn(documents()));
        c.executeScript(script);
    }

    // Posts the job and blocks until its result is back, handing that result to the caller. An
    // exception thrown by the job surfaces here, which the tests with try blocks depend on.
    // Because of the wait, a job may capture the caller's locals by reference.
    template <typename F> static auto onWorker(AppDatabase& db, F fn)
    {
        return awaitTask(db.run(std::move(fn)));
    }

private slots:
    // Qt Test runs this before each test function and, for a function with a _data() table, before
    // each of its rows, so rows never see one another's files.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    // Runs after the test function has returned, when its local stores are already destroyed;
    // deleting the QTemporaryDir then removes the folder and the files in it.
    void cleanup() { dir_.reset(); }

    void theFileLiesInTheDocumentsFolder()
    {
        // pathIn() is checked with a folder that need not exist, since only the resulting path is
        // compared.
        QCOMPARE(AppDatabase::pathIn(QStringLiteral("/home/u/.local/share/Tessaro")),
                 QStringLiteral("/home/u/.local/share/Tessaro/tessaro_im.sqlite"));
        {
            AppDatabase db(documents());
            // The literal 4 ties the test to this version: raising AppDatabase::schemaVersion
            // makes it fail, while comparisons against the constant elsewhere follow along.
            // Waiting for the result also means that the file has been opened by the time the
            // block ends.
            QCOMPARE(onWorker(db, [](SqlConnection& c) { return c.userVersion(); }), 4);
        }
        QVERIFY(QFile::exists(documents() + QStringLiteral("/tessaro_im.sqlite")));
    }

    // One row per table, so a difference is reported under that table's name. String literals
    // streamed into a row are stored as QString, which is the type declared for the column.
    void aNewFileGetsTheWholeSchema_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("db_conversations") << "db_conversations" << kConversationColumns;
        QTest::newRow("db_messages") << "db_messages" << kMessageColumns;
        QTest::newRow("db_contacts") << "db_contacts" << kContactColumns;
        QTest::newRow("db_message_holes") << "db_message_holes" << kHoleColumns;
    }
    // The column check depends on the row; the version and index checks after it are the same for
    // all four rows, each on a file created anew.
    void aNewFileGetsTheWholeSchema()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        AppDatabase db(documents());
        QCOMPARE(onWorker(db, [table](SqlConnection& c) { return columnsOf(c, table); }), columns);
        QCOMPARE(onWorker(db, [](SqlConnection& c) { return c.userVersion(); }),
                 AppDatabase::schemaVersion);
        QCOMPARE(onWorker(db,
                          [](SqlConnection& c) {
                              return indexSql(c, QStringLiteral("idx_messages_conversation"));
                          }),
                 QStringLiteral("CREATE INDEX idx_messages_conversation ON db_messages "
                                "(conversation_id, send_time)"));
        QCOMPARE(onWorker(db,
                          [](SqlConnection& c) {
                              return indexSql(c, QStringLiteral("idx_messages_msg_id"));
                          }),
                 QStringLiteral("CREATE UNIQUE INDEX idx_messages_msg_id ON db_messages (msg_id)"));
        // The index is on an expression: 9223372036854775807 is the largest 64-bit integer, so
        // rows without a server id sort after the numbered ones of the same send time. SQLite uses
        // such an index only for queries that contain the same expression, so its exact text
        // matters.
        QCOMPARE(onWorker(db,
                          [](SqlConnection& c) {
                              return indexSql(c, QStringLiteral("idx_messages_order"));
                          }),
                 QStringLiteral("CREATE INDEX idx_messages_order ON db_messages "
                                "(conversation_id, send_time, "
                                "ifnull(server_id, 9223372036854775807))"));
        // local_id is never reused, which only AUTOINCREMENT guarantees.
        QVERIFY(onWorker(db, [](SqlConnection& c) {
                    return c
                        .selectOne(QStringLiteral(
                            "SELECT sql FROM sqlite_master WHERE name = 'db_messages'"))
                        ->text(QStringLiteral("sql"));
                }).contains(QStringLiteral("local_id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT")));
    }

    // The two expected values describe message m2, the one whose status and client id depend on
    // the version the file starts from.
    void olderFilesAreUpgradedAndKeepTheirRows_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("status2");   // status of the second message after opening
        QTest::addColumn<QString>("clientId2"); // "-" for NULL
        // Version 1 has neither column, so after the upgrade the row shows the default status
        // 'sent' and a NULL client id.
        QTest::newRow("version 1") << 1 << "sent"
                                   << "-";
        // From version 2 on the columns exist, and the stored 'failed' and 'c-2' must come through
        // unchanged.
        QTest::newRow("version 2") << 2 << "failed"
                                   << "c-2";
        QTest::newRow("version 3") << 3 << "failed"
                                   << "c-2";
    }
    // Opens a file of each earlier version and checks three things in turn: the schema reached,
    // the rows kept, and that new rows can be written to the upgraded tables.
    void olderFilesAreUpgradedAndKeepTheirRows()
    {
        QFETCH(int, version);
        QFETCH(QString, status2);
        QFETCH(QString, clientId2);
        // The script has to be in place before the store is constructed; otherwise the store would
        // create a new file and there would be nothing to upgrade.
        writeFixture(version == 1   ? QString::fromUtf8(kVersion1)
                     : version == 2 ? QString::fromUtf8(kVersion2)
                                    : kVersion3);

        AppDatabase db(documents());
        QCOMPARE(onWorker(db, [](SqlConnection& c) { return c.userVersion(); }), 4);
        // None of these six indexes appears in the scripts above, so finding them shows that
        // opening the file made them. The same six are expected whichever version the file started
        // from.
        for (const char* index :
             {"idx_messages_server_id", "idx_messages_client_id", "idx_messages_order",
              "idx_messages_unconfirmed", "idx_messages_unread_senders", "idx_message_holes_newer"})
            QVERIFY(!onWorker(db, [index](SqlConnection& c) {
                         return indexSql(c, QString::fromLatin1(index));
                     }).isEmpty());
        // The same columns as a new file; an in-place upgrade adds its columns at the end.
        QCOMPARE(
            sorted(onWorker(
                db, [](SqlConnection& c) { return columnsOf(c, QStringLiteral("db_messages")); })),
            sorted(kMessageColumns));
        // No sorting here: the contacts table has one column order, whether the upgrade created it
        // or the version 3 file brought it along.
        QCOMPARE(
            onWorker(db,
                     [](SqlConnection& c) { return columnsOf(c, QStringLiteral("db_contacts")); }),
            kContactColumns);
        QCOMPARE(onWorker(db,
                          [](SqlConnection& c) {
                              return columnsOf(c, QStringLiteral("db_conversations"));
                          }),
                 kConversationColumns);

        // Ordering by local_id gives the order of insertion, so at(0) is m1 and at(1) is m2 in the
        // checks below.
        const auto messages = onWorker(db, [](SqlConnection& c) {
            return c.selectAs<DbMessage>(
                QStringLiteral("SELECT * FROM db_messages ORDER BY local_id"));
        });
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).status, QStringLiteral("sent"));
        QCOMPARE(messages.at(0).clientId, std::nullopt);
        QCOMPARE(messages.at(0).serverId, std::optional<qint64>(11));
        QCOMPARE(messages.at(0).content, QStringLiteral("hello"));
        QCOMPARE(messages.at(0).isRead, 1);
        QCOMPARE(messages.at(1).status, status2);
        // Turns NULL into "-", the mark the data table uses, so one comparison serves both the
        // missing and the stored client id.
        QCOMPARE(messages.at(1).clientId.value_or(QStringLiteral("-")), clientId2);
        QCOMPARE(messages.at(1).msgId, std::optional<QString>(QStringLiteral("m2")));

        const auto conversation = onWorker(db, [](SqlConnection& c) {
            return c.selectAs<DbConversation>(QStringLiteral("SELECT * FROM db_conversations"));
        });
        QCOMPARE(conversation.size(), 1);
        QCOMPARE(conversation.at(0).draft, QStringLiteral("half typed"));
        QCOMPARE(conversation.at(0).unread, 2);
        QCOMPARE(onWorker(db,
                          [](SqlConnection& c) {
                              return c.select(QStringLiteral("SELECT * FROM db_contacts")).size();
                          }),
                 0);
        // No hole is known in the stored history: the chat lists every row.
        QCOMPARE(onWorker(db,
                          [](SqlConnection& c) {
                              return columnsOf(c, QStringLiteral("db_message_holes"));
                          }),
                 kHoleColumns);
        // The two messages of u1 are the whole conversation, so two are reported as held, and the
        // newly made holes table gives no gap to report.
        const MessageDao::NewestEdge listed =
            awaitTask(MessageDao::newestEdge(db, QStringLiteral("u1"), 10));
        QCOMPARE(listed.held, 2);
        QVERIFY(!listed.hole);

        // Rows written after the upgrade read back field for field, whatever
        // the column order of the file.
        const qint64 localId = onWorker(
            db, [](SqlConnection& c) { return c.insert(fullMessage(QStringLiteral("m3"))); });
        // The script's rows have local ids 1 and 2, so the next one is 3. Another number would
        // mean that the upgrade had lost or renumbered rows.
        QCOMPARE(localId, 3);
        QCOMPARE(onWorker(db,
                          [](SqlConnection& c) {
                              return DbMessage::fromRow(*c.selectOne(
                                  QStringLiteral("SELECT * FROM db_messages WHERE local_id = 3")));
                          }),
                 expectedMessage(3, QStringLiteral("m3")));
    }

    // 4 is the current version and 5 stands for a file written by a newer one; neither may trigger
    // a creation or upgrade step.
    void filesAtOrAboveTheVersionRunNoStep_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("version 4") << 4;
        QTest::newRow("version 5") << 5;
    }
    // Uses a missing table as the detector: the first store creates the full schema, then drops
    // db_contacts and sets the version number under test. If the second opening ran the creation
    // step, the table would be back.
    void filesAtOrAboveTheVersionRunNoStep()
    {
        QFETCH(int, stored);
        {
            // The block closes this store before the next one is made. Were it still open, the
            // second would join its worker instead of opening the file again, and nothing would be
            // tested.
            AppDatabase db(documents());
            onWorker(db, [stored](SqlConnection& c) {
                c.executeScript(QStringLiteral("DROP TABLE db_contacts"));
                c.setUserVersion(stored);
            });
        }
        AppDatabase db(documents());
        // No step ran: the creation step would have made db_contacts again.
        QCOMPARE(onWorker(db,
                          [](SqlConnection& c) {
                              return c
                                  .select(QStringLiteral(
                                      "SELECT name FROM sqlite_master WHERE name = 'db_contacts'"))
                                  .size();
                          }),
                 0);
        // For the stored 5 this means that opening sets the number back to 4 although no step ran.
        QCOMPARE(onWorker(db, [](SqlConnection& c) { return c.userVersion(); }),
                 AppDatabase::schemaVersion);
    }

    // A file written before the lookup indexes existed (the same version and
    // columns) gains them when it opens, once, and keeps every row.
    void aFileWithoutTheLookupIndexesGainsThemOnceAndKeepsItsRows()
    {
        // Returns the definitions of whichever of the four indexes exist, ordered by name. The
        // superseded idx_messages_unread is among the names, so one that was left behind would
        // show up as an extra entry.
        const auto lookupIndexes = [](SqlConnection& c) {
            QStringList found;
            for (const SqlRow& row : c.select(QStringLiteral(
                     "SELECT sql FROM sqlite_master WHERE type = 'index' AND name IN "
                     "('idx_messages_server_id', 'idx_messages_client_id', "
                     "'idx_messages_unread', 'idx_messages_unread_senders') ORDER BY name")))
                found.append(row.text(QStringLiteral("sql")));
            return found;
        };
        const auto rowCount = [](SqlConnection& c) {
            return c.selectOne(QStringLiteral("SELECT count(*) AS n FROM db_messages"))
                ->values()
                .value(0)
                .toInt64();
        };
        {
            // Puts the file back into its earlier state by hand: three indexes dropped, the
            // superseded one created, and rows added. The version number is left alone, so no
            // upgrade step can be what repairs it.
            AppDatabase db(documents());
            onWorker(db, [](SqlConnection& c) {
                // The recursion counts i from 1 to 5000 and stops there, as 5000 fails the test i
                // < 5000. Row i gets server id i, message id 'm' || i and conversation 'g' || (i %
                // 3). is_read keeps its default 0, so all the rows belong in the partial indexes
                // for unread messages.
                c.executeScript(QStringLiteral(
                    "DROP INDEX idx_messages_server_id; DROP INDEX idx_messages_client_id;"
                    "DROP INDEX idx_messages_unread_senders;"
                    // The unread rows' index that files had before.
                    "CREATE INDEX idx_messages_unread ON db_messages (conversation_id, "
                    "send_time) WHERE is_read = 0;"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                    "5000) INSERT INTO db_messages (server_id, msg_id, client_id, "
                    "conversation_id, send_time) SELECT i, 'm' || i, 'c' || i, 'g' || (i % 3), "
                    "i FROM n"));
            });
            // Confirms the starting point: of the four names only the superseded index is left, so
            // the indexes found later were made by the reopening.
            QCOMPARE(onWorker(db, lookupIndexes),
                     QStringList{QStringLiteral("CREATE INDEX idx_messages_unread ON db_messages "
                                                "(conversation_id, send_time) WHERE is_read = 0")});
        }
        // In name order, to match lookupIndexes. idx_messages_unread is absent, so opening must
        // also remove it: idx_messages_unread_senders takes its place, with the sender between
        // conversation and time.
        const QStringList expected{
            QStringLiteral("CREATE INDEX idx_messages_client_id ON db_messages "
                           "(conversation_id, client_id)"),
            QStringLiteral("CREATE INDEX idx_messages_server_id ON db_messages "
                           "(conversation_id, server_id)"),
            QStringLiteral("CREATE INDEX idx_messages_unread_senders ON db_messages "
                           "(conversation_id, from_user_id, send_time) WHERE is_read = 0"),
        };
        // The first round builds the indexes, the second opens a file that already has them and
        // must leave it as it is. The store is destroyed at the end of each round, so both rounds
        // really open the file.
        for (int open = 0; open < 2; ++open) {
            AppDatabase db(documents());
            QCOMPARE(onWorker(db, lookupIndexes), expected);
            QCOMPARE(onWorker(db, rowCount), 5000);
            QCOMPARE(onWorker(db, [](SqlConnection& c) { return c.userVersion(); }),
                     AppDatabase::schemaVersion);
            QCOMPARE(onWorker(db,
                              [](SqlConnection& c) {
                                  return columnsOf(c, QStringLiteral("db_messages"));
                              }),
                     kMessageColumns);
            // The index answers: the row of server id 4000 in conversation g1.
            QCOMPARE(onWorker(db,
                              [](SqlConnection& c) {
                                  // 4000 % 3 is 1, which puts row 4000 in g1. INDEXED BY makes the
                                  // statement fail when the named index cannot be used, so an
                                  // answer proves that the index serves this lookup and holds the
                                  // older rows.
                                  return c
                                      .selectOne(QStringLiteral(
                                          "SELECT msg_id FROM db_messages INDEXED BY "
                                          "idx_messages_server_id WHERE conversation_id = 'g1' "
                                          "AND server_id = 4000"))
                                      ->text(QStringLiteral("msg_id"));
                              }),
                     QStringLiteral("m4000"));
        }
    }

    // Two stores on one folder stand for two windows. The watch belongs to one and the insert goes
    // through the other, so the second delivery shows that change notices cross between stores.
    void aWatchInOneWindowSeesTheWritesOfAnother()
    {
        AppDatabase chatWindow(documents());
        AppDatabase mainWindow(documents());
        QList<QList<DbMessage>> seen;
        // The third part of the query names the tables whose changes rerun it. The handle is
        // declared after seen, so it is destroyed first and its callback cannot outlive the list
        // it appends to.
        auto watch = chatWindow.watchAs<DbMessage>(
            {QStringLiteral("SELECT * FROM db_messages WHERE conversation_id = ? "
                            "ORDER BY send_time DESC, local_id DESC LIMIT ?"),
             {QStringLiteral("group-7"), 20},
             {QStringLiteral("db_messages")}},
            [&seen](const QList<DbMessage>& rows) { seen.append(rows); });
        onWorker(mainWindow, [](SqlConnection& c) { c.insert(fullMessage(QStringLiteral("m1"))); });
        // An empty job used as a barrier: once its reply is here, the deliveries posted to this
        // thread before it have been handled, so seen can be read without a timed wait.
        onWorker(chatWindow, [](SqlConnection&) {});
        // Exactly two deliveries: the empty result from when the watch began, and the one after
        // the insert. A third would mean a needless rerun, a single one a missed write.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.first(), QList<DbMessage>{});
        QCOMPARE(seen.last(), QList<DbMessage>{expectedMessage(1, QStringLiteral("m1"))});
    }

    // Marking leftovers as failed must happen when the file is really opened, not whenever a store
    // object is made. The inner block tests the second case, the reopening after it the first.
    void messagesStillGoingBecomeFailedWhenTheStoreOpens()
    {
        {
            AppDatabase db(documents());
            onWorker(db, [](SqlConnection& c) {
                // The messages get local ids 1 to 4 in this order. The two 'going' rows surround
                // the others, so the later check covers both the rows that change and those that
                // must not.
                for (const char* status : {"going", "sent", "failed", "going"}) {
                    DbMessagesCompanion m;
                    m.conversationId = QStringLiteral("u1");
                    m.status = QString::fromLatin1(status);
                    c.insert(m);
                }
            });
            // A second window opening the same store must not fail the first
            // window's sends in flight.
            AppDatabase secondWindow(documents());
            // The count that follows is meaningful only if this holds: a worker of its own would
            // open the file anew and could run the clean-up.
            QVERIFY(secondWindow.sharesWorkerWith(db));
            QCOMPARE(onWorker(secondWindow,
                              [](SqlConnection& c) {
                                  return c
                                      .select(QStringLiteral(
                                          "SELECT * FROM db_messages WHERE status = 'going'"))
                                      .size();
                              }),
                     2);
        }
        // Both stores are gone by now, so this opens the file afresh, as a new start of the
        // application would.
        AppDatabase db(documents());
        const auto rows = onWorker(db, [](SqlConnection& c) {
            return c.selectAs<DbMessage>(
                QStringLiteral("SELECT * FROM db_messages ORDER BY local_id"));
        });
        QStringList statuses;
        for (const DbMessage& m : rows)
            statuses.append(m.status);
        // Rows 1 and 4 went from going to failed, while sent and failed stayed as they were. The
        // extra parentheses are needed because the preprocessor would split the braced list at its
        // commas.
        QCOMPARE(statuses, (QStringList{"failed", "sent", "failed", "failed"}));
    }

    // Each companion sets just the one field its insert requires, so whatever else is read back
    // comes from the column defaults.
    void minimalInsertsTakeTheDefaults()
    {
        AppDatabase db(documents());
        DbConversationsCompanion conversation;
        conversation.id = QStringLiteral("c1");
        DbContactsCompanion contact;
        contact.id = QStringLiteral("k1");
        DbMessagesCompanion message;
        message.conversationId = QStringLiteral("c1");
        const auto localIds = onWorker(db, [=](SqlConnection& c) {
            c.insert(conversation);
            c.insert(contact);
            // Elements of a braced list are evaluated left to right, so the two inserts give 1 and
            // 2 in that order. Row 2 is then deleted while it is the highest; a plain INTEGER
            // PRIMARY KEY would hand out 2 again, AUTOINCREMENT continues with 3.
            QList<qint64> ids{c.insert(message), c.insert(message)};
            c.execute(QStringLiteral("DELETE FROM db_messages WHERE local_id = 2"));
            ids.append(c.insert(message));
            return ids;
        });
        QCOMPARE(localIds, (QList<qint64>{1, 2, 3})); // a deleted local id is never reused

        const auto storedConversation = onWorker(db, [](SqlConnection& c) {
            return DbConversation::fromRow(
                *c.selectOne(QStringLiteral("SELECT * FROM db_conversations")));
        });
        QCOMPARE(storedConversation.isNotice, 1);
        QCOMPARE(storedConversation.lastType, QStringLiteral("text"));
        // Only id and isNotice are set, so the comparison also ties the record's own initial
        // values to the column defaults, such as "text" for lastType. isNotice needs setting
        // because its column default, 1, differs from the record's initial value.
        DbConversation expectedConversation;
        expectedConversation.id = QStringLiteral("c1");
        expectedConversation.isNotice = 1;
        QCOMPARE(storedConversation, expectedConversation);

        const auto storedMessage = onWorker(db, [](SqlConnection& c) {
            return DbMessage::fromRow(
                *c.selectOne(QStringLiteral("SELECT * FROM db_messages WHERE local_id = 1")));
        });
        QCOMPARE(storedMessage.status, QStringLiteral("sent"));
        QCOMPARE(storedMessage.type, QStringLiteral("text"));
        QCOMPARE(storedMessage.atUsers, QStringLiteral("[]"));
        QCOMPARE(storedMessage.ext, QStringLiteral("{}"));
        QCOMPARE(storedMessage.sendTime, 0);
        // The nullable columns must come back as no value at all, not as 0 or an empty string.
        QCOMPARE(storedMessage.serverId, std::nullopt);
        QCOMPARE(storedMessage.msgId, std::nullopt);
        QCOMPARE(storedMessage.clientId, std::nullopt);

        DbContact expectedContact;
        expectedContact.id = QStringLiteral("k1");
        QCOMPARE(onWorker(db,
                          [](SqlConnection& c) {
                              return DbContact::fromRow(
                                  *c.selectOne(QStringLiteral("SELECT * FROM db_contacts")));
                          }),
                 expectedContact);
    }

    // The unique index covers msg_id alone, without the conversation. SQLite treats NULLs as
    // distinct in a unique index, which is why the three rows without an id can stand side by
    // side, two of them in the same conversation.
    void messageIdsAreUniqueAcrossConversations()
    {
        AppDatabase db(documents());
        auto message = [](const char* conversation, std::optional<QString> msgId) {
            DbMessagesCompanion m;
            m.conversationId = QString::fromLatin1(conversation);
            m.msgId = std::move(msgId);
            return m;
        };
        // Rows without a message id never clash.
        onWorker(db, [&](SqlConnection& c) {
            c.insert(message("a", std::nullopt));
            c.insert(message("a", std::nullopt));
            c.insert(message("b", std::nullopt));
            c.insert(message("a", QStringLiteral("m1")));
        });
        // The same id in another conversation fails, and takes its whole transaction with it.
        try {
            // The harmless row m2 goes in first on purpose: it succeeds by itself, and can be
            // absent afterwards only if the failure of the second insert rolled it back.
            awaitTask(db.transaction([&](SqlConnection& c) {
                c.insert(message("b", QStringLiteral("m2")));
                c.insert(message("b", QStringLiteral("m1")));
            }));
            QFAIL("a message id was stored twice");
        } catch (const SqlError& e) {
            QVERIFY(e.isUniqueViolation());
        }
        // Three rows without an id plus m1. A count of 5 would mean that m2 had survived the
        // failed transaction.
        QCOMPARE(onWorker(db,
                          [](SqlConnection& c) {
                              return c.select(QStringLiteral("SELECT * FROM db_messages")).size();
                          }),
                 4);
    }

    // A companion hands its present values over by column position: each
    // must sit under the column its name says, the rowid after the last.
    void companionValuesSitUnderTheirColumns()
    {
        // Works out the expected positional form from the named assignments, using the table's
        // column lookup. It is a second route to the same result, so a companion that hands over
        // its values in the wrong order is found out.
        const auto byName = [](const SqlTable& table, const SqlAssignments& named) {
            QList<QPair<int, SqlValue>> placed;
            for (const SqlAssignment& a : named)
                placed.append({table.indexOf(a.column), a.value});
            // The positional form carries no names: the n-th value belongs to the n-th column of
            // the set. The pairs must therefore be in column order before the values are listed.
            std::sort(placed.begin(), placed.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            SqlColumnValues expected;
            for (const auto& [index, value] : placed) {
                // One bit per column, at the column's index; a column at index 3, for example,
                // adds the bit worth 8.
                expected.columns |= SqlTable::ColumnSet(1) << index;
                expected.values.append(value);
            }
            return expected;
        };
        // A failed QCOMPARE returns from the lambda, not from the test, so the other companions
        // are still compared and reported.
        const auto compare = [](const SqlColumnValues& actual, const SqlColumnValues& expected) {
            QCOMPARE(actual.columns, expected.columns);
            QCOMPARE(actual.values, expected.values);
        };

        DbMessagesCompanion message;
        message.serverId = std::optional<qint64>(7);
        // Present but NULL: the column must appear in the set with a null value, unlike a field
        // that was never assigned, which is left out of both.
        message.clientId = std::optional<QString>();
        message.conversationId = QStringLiteral("c");
        message.sendTime = 12;
        message.extra = QStringLiteral("{}");
        compare(message.toColumnValues(), byName(DbMessagesCompanion::table(),
                                                 message.toAssignments()));

        DbConversationsCompanion conversation;
        conversation.id = QStringLiteral("u1");
        conversation.unread = 3;
        // The table's key is a TEXT column, so its rowid is separate and can be chosen freely.
        // Setting it exercises the slot after the last declared column.
        conversation.rowid = 40;
        compare(conversation.toColumnValues(),
                byName(DbConversationsCompanion::table(), conversation.toAssignments()));

        DbContactsCompanion contact;
        contact.realName = QStringLiteral("Ann");
        contact.rowid = 41;
        compare(contact.toColumnValues(),
                byName(DbContactsCompanion::table(), contact.toAssignments()));

        // Written that way, the rows read back as given.
        AppDatabase db(documents());
        // Only now does the contact get its id: the comparison above works on an incomplete
        // companion, but insert() rejects one without it.
        contact.id = QStringLiteral("u1");
        onWorker(db, [=](SqlConnection& c) {
            c.insert(conversation);
            c.insert(contact);
            c.insert(message);
        });
        // The join has no condition, so it yields one row exactly when each of the three tables
        // holds one. Both rowids are read along to show that 40 and 41 were stored as given.
        const SqlRows rows = onWorker(db, [](SqlConnection& c) {
            return c.select(QStringLiteral(
                "SELECT c.rowid AS c_row, c.unread, k.rowid AS k_row, k.real_name, m.server_id, "
                "m.send_time FROM db_conversations c, db_contacts k, db_messages m"));
        });
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().values(),
                 (QList<SqlValue>{40, 3, 41, QStringLiteral("Ann"), 7, 12}));
    }

    // The number picks the companion type in the test's branches; the text is the complete problem
    // list expected from it.
    void companionsAreCheckedBeforeAnySql_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<QString>("problem");
        QTest::newRow("message without conversation") << 0 << "conversationId: required but absent";
        QTest::newRow("conversation without id") << 1 << "id: required but absent";
        QTest::newRow("contact without id") << 2 << "id: required but absent";
    }
    // The catch clause names InvalidDataError, and the message speaks of the field,
    // conversationId, not the column. This is the check made on the companion, ahead of the NOT
    // NULL rule in the database.
    void companionsAreCheckedBeforeAnySql()
    {
        QFETCH(int, table);
        QFETCH(QString, problem);
        AppDatabase db(documents());
        try {
            onWorker(db, [table](SqlConnection& c) {
                if (table == 0) {
                    DbMessagesCompanion m;
                    m.content = QStringLiteral("no conversation");
                    c.insert(m);
                } else if (table == 1) {
                    DbConversationsCompanion m;
                    m.displayName = QStringLiteral("no id");
                    c.insert(m);
                } else {
                    DbContactsCompanion m;
                    m.displayName = QStringLiteral("no id");
                    c.insert(m);
                }
            });
            QFAIL("an invalid row was written");
        } catch (const InvalidDataError& e) {
            QCOMPARE(e.problems(), QStringList{problem});
        }
        // A present NULL is fine in a nullable column.
        DbMessagesCompanion nullable;
        // Assigning an empty optional makes the field present with NULL, which passes the check.
        // The returned local id is 1 in each data row, so the rejected message used up no id.
        nullable.conversationId = QStringLiteral("c");
        nullable.msgId = std::optional<QString>();
        nullable.serverId = std::optional<qint64>();
        QCOMPARE(onWorker(db, [=](SqlConnection& c) { return c.insert(nullable); }), 1);
    }

    // An update takes its SET list from the fields present in the patch and leaves the other
    // columns alone. The insert, the three updates and the final read share one job, so the counts
    // and the row belong together.
    void updatesWriteOnlyThePresentColumns()
    {
        AppDatabase db(documents());
        DbConversationsCompanion row;
        row.id = QStringLiteral("c1");
        row.displayName = QStringLiteral("Alice");
        row.draft = QStringLiteral("draft");
        row.unread = qint64(3);
        DbConversationsCompanion patch;
        patch.isTop = qint64(1);
        patch.updatedAt = qint64(99);
        const auto [changed, stored] = onWorker(db, [=](SqlConnection& c) {
            c.insert(row);
            // Three cases in evaluation order: a patch without fields, a patch for an existing id
            // and one for an unknown id. The empty one reports 0 although c1 exists, since there
            // is nothing to set; the unknown id reports 0 without an error.
            const QList<qint64> counts{
                c.update(DbConversationsCompanion{}, QStringLiteral("id"), QStringLiteral("c1")),
                c.update(patch, QStringLiteral("id"), QStringLiteral("c1")),
                c.update(patch, QStringLiteral("id"), QStringLiteral("nobody"))};
            return std::pair(counts, DbConversation::fromRow(*c.selectOne(
                                         QStringLiteral("SELECT * FROM db_conversations"))));
        });
        QCOMPARE(changed, (QList<qint64>{0, 1, 0}));
        // displayName, draft and unread keep their inserted values next to the two patched ones; a
        // patch that wrote absent fields as defaults would have cleared them.
        DbConversation expected;
        expected.id = QStringLiteral("c1");
        expected.displayName = QStringLiteral("Alice");
        expected.draft = QStringLiteral("draft");
        expected.unread = 3;
        expected.isTop = 1;
        expected.updatedAt = 99;
        QCOMPARE(stored, expected);
    }

    // Writes a companion with all its columns filled and compares the record read back, once per
    // table. The message case uses the shared helpers, the other two list their values by
    // position.
    void recordsRoundTripThroughTheirCompanions()
    {
        AppDatabase db(documents());
        QCOMPARE(
            onWorker(db,
                     [](SqlConnection& c) {
                         const qint64 id = c.insert(fullMessage(QStringLiteral("m9")));
                         return DbMessage::fromRow(*c.selectOne(
                             QStringLiteral("SELECT * FROM db_messages WHERE local_id = ?"), {id}));
                     }),
            expectedMessage(1, QStringLiteral("m9")));

        // Aggregate initialisation follows the member order, which must match the column order for
        // these values to land where expected. is_notice is 0 here, against its default of 1, so a
        // dropped value would be seen. The final {} leaves rowid absent.
        DbConversationsCompanion conversation{QStringLiteral("group-1"),
                                              QStringLiteral("Team"),
                                              QStringLiteral("a.png"),
                                              QStringLiteral("[图片]"),
                                              qint64(5),
                                              QStringLiteral("image"),
                                              qint64(1),
                                              qint64(4),
                                              qint64(2),
                                              qint64(1),
                                              qint64(0),
                                              qint64(3),
                                              qint64(8),
                                              qint64(1),
                                              QStringLiteral("d"),
                                              QStringLiteral("{}"),
                                              qint64(77),
                                              {}};
        // One entry shorter than the companion, as the record has no rowid field. Adding a column
        // means extending both lists at the same place.
        const DbConversation expectedConversation{QStringLiteral("group-1"),
                                                  QStringLiteral("Team"),
                                                  QStringLiteral("a.png"),
                                                  QStringLiteral("[图片]"),
                                                  5,
                                                  QStringLiteral("image"),
                                                  1,
                                                  4,
                                                  2,
                                                  1,
                                                  0,
                                                  3,
                                                  8,
                                                  1,
                                                  QStringLiteral("d"),
                                                  QStringLiteral("{}"),
                                                  77};
        // Follows the order of kContactColumns, with 2 for is_group and 4 for role, so these two
        // cannot be mixed up with each other or with is_online. The last {} again leaves rowid
        // absent.
        DbContactsCompanion contact{QStringLiteral("u5"),
                                    QStringLiteral("Eve"),
                                    QStringLiteral("Eve Real"),
                                    QStringLiteral("e.png"),
                                    qint64(2),
                                    QStringLiteral("E"),
                                    QStringLiteral("eve"),
                                    QStringLiteral("eve01"),
                                    qint64(1),
                                    qint64(4),
                                    QStringLiteral("u1"),
                                    QStringLiteral("{\"x\":1}"),
                                    qint64(66),
                                    {}};
        const DbContact expectedContact{QStringLiteral("u5"),
                                        QStringLiteral("Eve"),
                                        QStringLiteral("Eve Real"),
                                        QStringLiteral("e.png"),
                                        2,
                                        QStringLiteral("E"),
                                        QStringLiteral("eve"),
                                        QStringLiteral("eve01"),
                                        1,
                                        4,
                                        QStringLiteral("u1"),
                                        QStringLiteral("{\"x\":1}"),
                                        66};
        QCOMPARE(onWorker(db,
                          [=](SqlConnection& c) {
                              c.insert(conversation);
                              return DbConversation::fromRow(
                                  *c.selectOne(QStringLiteral("SELECT * FROM db_conversations")));
                          }),
                 expectedConversation);
        QCOMPARE(onWorker(db,
                          [=](SqlConnection& c) {
                              c.insert(contact);
                              return DbContact::fromRow(
                                  *c.selectOne(QStringLiteral("SELECT * FROM db_contacts")));
                          }),
                 expectedContact);
    }

    // The texts come from default-constructed objects, as only the field names are checked.
    // Companions get an empty QJsonObject as a filler, which the test does not look at for them.
    void recordTextsNameEveryFieldInColumnOrder_data()
    {
        QTest::addColumn<QString>("debugText");
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("companion");
        QTest::newRow("DbMessage")
            << DbMessage{}.toDebugString() << DbMessage{}.toJson() << "db_messages" << false;
        QTest::newRow("DbConversation") << DbConversation{}.toDebugString()
                                        << DbConversation{}.toJson() << "db_conversations" << false;
        QTest::newRow("DbContact")
            << DbContact{}.toDebugString() << DbContact{}.toJson() << "db_contacts" << false;
        QTest::newRow("DbMessagesCompanion")
            << DbMessagesCompanion{}.toDebugString() << QJsonObject() << "db_messages" << true;
        QTest::newRow("DbConversationsCompanion") << DbConversationsCompanion{}.toDebugString()
                                                  << QJsonObject() << "db_conversations" << true;
        QTest::newRow("DbContactsCompanion")
            << DbContactsCompanion{}.toDebugString() << QJsonObject() << "db_contacts" << true;
    }
    // Derives the expected names from the table description, so a column added there but forgotten
    // in one of the text forms makes the test fail.
    void recordTextsNameEveryFieldInColumnOrder()
    {
        QFETCH(QString, debugText);
        QFETCH(QJsonObject, json);
        QFETCH(QString, table);
        QFETCH(bool, companion);
        const SqlTable& t = table == u"db_messages"        ? AppDatabase::dbMessages()
                            : table == u"db_conversations" ? AppDatabase::dbConversations()
                                                           : AppDatabase::dbContacts();
        // fieldNameOf() turns a column name into its field name, for example from_user_name into
        // fromUserName.
        QStringList fields;
        for (const SqlColumn& c : t.columns())
            fields.append(fieldNameOf(c.name));
        // The messages companion has no rowid of its own: local_id is an INTEGER PRIMARY KEY,
        // which in SQLite is the rowid under another name.
        if (companion && table != u"db_messages")
            fields.append(QStringLiteral("rowid"));

        // The row's tag serves as the expected type name, so the tags in the data table must be
        // spelled exactly like the types.
        QVERIFY(debugText.startsWith(QString::fromLatin1(QTest::currentDataTag()) + u'('));
        QStringList named;
        // Two alternatives, because the first field follows the bracket directly and the others
        // follow a comma and a space. In "DbMessage(localId: 4, serverId: ..." localId is caught
        // by the second group and serverId by the first. The bracket in Value.absent() has no name
        // after it, so it does not match.
        static const QRegularExpression field(QStringLiteral("[(,] (\\w+): |\\((\\w+): "));
        for (const auto& match : field.globalMatch(debugText)) {
            named.append(match.captured(1).isEmpty() ? match.captured(2) : match.captured(1));
        }
        QCOMPARE(named, fields);
        if (companion) {
            // One absent mark per field: an untouched companion must not show any field as set.
            QCOMPARE(debugText.count(QStringLiteral("Value.absent()")), fields.size());
        } else {
            // Order can be checked for the text but not for QJsonObject, which keeps its keys
            // sorted and not in order of insertion. The list is sorted only now, after the ordered
            // comparison above has used it.
            fields.sort();
            QStringList keys = json.keys();
            keys.sort();
            QCOMPARE(keys, fields);
        }
    }

    void recordFormsShowTheValues()
    {
        DbMessage m = expectedMessage(4, QStringLiteral("m4"));
        m.clientId.reset();
        const QJsonObject json = m.toJson();
        QCOMPARE(json.value(u"localId").toInteger(), 4);
        QCOMPARE(json.value(u"serverId").toInteger(), 9'007'199'254'740'993);
        // A key that is missing yields an undefined value, for which isNull() is false. This
        // therefore also checks that clientId is written out as null and not left out.
        QVERIFY(json.value(u"clientId").isNull());
        QCOMPARE(json.value(u"fromUserName").toString(), QStringLiteral("鲍勃"));
        QVERIFY(m.toDebugString().startsWith(
            QStringLiteral("DbMessage(localId: 4, serverId: 9007199254740993, msgId: m4, clientId: "
                           "null, status: going, ")));
        DbContactsCompanion c;
        c.id = QStringLiteral("k");
        c.isOnline = qint64(1);
        // Present fields are shown as Value(...) and unset ones as Value.absent(), so the text
        // tells a field given its default value from one never set.
        QVERIFY(c.toDebugString().startsWith(
            QStringLiteral("DbContactsCompanion(id: Value(k), displayName: Value.absent(), ")));
        QVERIFY(c.toDebugString().contains(QStringLiteral("isOnline: Value(1), ")));
        QVERIFY(c.toDebugString().endsWith(QStringLiteral("rowid: Value.absent())")));
    }

    // Each row gives a statement, the number of its placeholders and a piece of text that SQLite's
    // plan for it must contain.
    void hotQueriesUseAnIndex_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("params");
        QTest::addColumn<QString>("uses");
        // The index names only conversation_id and send_time, but SQLite ends every entry of such
        // an index with the rowid, which here is local_id. Read backwards it gives send_time DESC,
        // local_id DESC without a sort, and the row comparison becomes a range on it.
        QTest::newRow("keyset page of a conversation")
            << "SELECT * FROM db_messages WHERE conversation_id = ? AND (send_time, local_id) < "
               "(?, ?) "
               "ORDER BY send_time DESC, local_id DESC LIMIT ?"
            << 4 << "USING INDEX idx_messages_conversation";
        QTest::newRow("newest messages of a conversation")
            << "SELECT * FROM db_messages WHERE conversation_id = ? ORDER BY send_time DESC, "
               "local_id DESC LIMIT ?"
            << 2 << "USING INDEX idx_messages_conversation";
        QTest::newRow("lookup by message id")
            << "SELECT * FROM db_messages WHERE conversation_id = ? AND msg_id = ? LIMIT 1" << 2
            << "USING INDEX idx_messages_msg_id";
        // The ids travel as one JSON array, so the statement has a single parameter however many
        // rows are deleted, and each id is found through the rowid.
        QTest::newRow("delete of many local ids")
            << "DELETE FROM db_messages WHERE local_id IN (SELECT value FROM json_each(?))" << 1
            << "USING INTEGER PRIMARY KEY";
        // SQLite builds this index by itself for the TEXT primary key and picks the name, so it
        // does not appear in the schema text.
        QTest::newRow("conversation by id") << "SELECT * FROM db_conversations WHERE id = ?" << 1
                                            << "USING INDEX sqlite_autoindex_db_conversations_1";
    }
    void hotQueriesUseAnIndex()
    {
        QFETCH(QString, sql);
        QFETCH(int, params);
        QFETCH(QString, uses);
        AppDatabase db(documents());
        SqlParams values;
        // Each placeholder gets some value to bind. json_each needs valid JSON, so its parameter
        // is the array [1,2]; the others take 1.
        for (int i = 0; i < params; ++i)
            values.append(i == 0 && sql.contains(u"json_each") ? SqlValue(QStringLiteral("[1,2]"))
                                                               : SqlValue(1));
        // EXPLAIN QUERY PLAN describes a statement without running it, so the DELETE is examined
        // without deleting anything. The plan's steps are joined by newlines, one step per line,
        // which the pattern at the end depends on.
        const QString plan = onWorker(db, [=](SqlConnection& c) {
            QStringList lines;
            for (const SqlRow& row : c.select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, values))
                lines.append(row.text(QStringLiteral("detail")));
            return lines.join(u'\n');
        });
        QVERIFY2(plan.contains(uses), qPrintable(plan));
        // A temporary B-tree in the plan is a separate sorting step: the rows would all be
        // collected before LIMIT could cut them off, even if the expected index was used to find
        // them.
        QVERIFY2(!plan.contains(u"TEMP B-TREE"), qPrintable(plan));
        // MultilineOption lets ^ match at the start of each plan line. Only full scans of the db_
        // tables are refused; walking through the json_each list is a scan too, and a wanted one.
        QVERIFY2(!plan.contains(QRegularExpression(QStringLiteral("^SCAN db_"),
                                                   QRegularExpression::MultilineOption)),
                 qPrintable(plan));
    }

    // The window's database sends SQLite's temporary files to the app's
    // private temp folder before the file is opened.
    void temporaryFilesGoToThePrivateTempFolder()
    {
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        // Both variables have to point into the test folder before AppPaths::standard() and the
        // container are used, so that no path outside it is touched.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_->filePath(QStringLiteral("cache"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_->filePath(QStringLiteral("data"))));
        const AppPaths paths = AppPaths::standard();
        QVERIFY(!paths.prepare());
        {
            // Takes the database from the provider and not from the constructor, since the temp
            // folder is set up along the window's own route. The block ends the container while
            // the changed environment still applies.
            WindowContainer container;
            AppDatabase& db = container.read(appDatabaseProvider);
            // Asks SQLite itself which folder it will use. No row gives an empty string, which
            // then fails the comparison with the expected path.
            const QString folder = onWorker(db, [](SqlConnection& c) {
                const auto row = c.selectOne(QStringLiteral("PRAGMA temp_store_directory"));
                return row ? row->values().value(0).toText() : QString();
            });
            QCOMPARE(folder, paths.temp());
        }
        // The environment belongs to the whole process, so the former values are put back for the
        // tests that follow.
        qputenv("XDG_CACHE_HOME", cache);
        qputenv("XDG_DATA_HOME", data);
    }

    void aMissingDocumentsFolderFailsEveryCall()
    {
        // Braces are needed: with parentheses the line would declare a function instead of an
        // object. Construction with an empty folder does not throw; the failure shows up in the
        // calls made afterwards.
        AppDatabase db{QString()};
        // Tries two routes, a job passed to run() and a statement passed to execute(). Both must
        // report the failed opening as SqlError to the waiting caller, not hang or pass unnoticed.
        QVERIFY_THROWS_EXCEPTION(SqlError,
                                 onWorker(db, [](SqlConnection& c) { return c.userVersion(); }));
        QVERIFY_THROWS_EXCEPTION(SqlError,
                                 awaitTask(db.execute(QStringLiteral("DELETE FROM db_messages"))));
    }
};

// Creates a QCoreApplication without a GUI, which is enough for replies from the worker to be
// delivered to this thread. The moc output is included below because the class with Q_OBJECT is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAppDatabase)
#include "tst_app_database.moc"
