#include "data/db/app_database.h"

#include "core/platform/app_paths_provider.h"
#include "core/platform/window_container.h"
#include "core/util/app_paths.h"
#include "data/db/db_contact_columns.h"
#include "data/db/db_conversation_columns.h"
#include "data/db/db_message_columns.h"
#include "data/db/message_holes.h"
#include "data/db/message_statements.h"
#include "data/db/record_columns.h"
#include "data/db/sql_error.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <vector>

namespace tessaro {

AppDatabase::AppDatabase(const QString& documentsFolder)
    : SqlDatabase(documentsFolder.isEmpty() ? QString() : pathIn(documentsFolder),
                  &AppDatabase::prepareOnOpen)
{}

QString AppDatabase::pathIn(const QString& documentsFolder)
{
    return QDir(documentsFolder).filePath(fileName.toString());
}

const SqlTable& AppDatabase::dbConversations()
{
    static const SqlTable table(QStringLiteral("db_conversations"),
                                {TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_SQL_COLUMN)},
                                {QStringLiteral("id")});
    return table;
}

const SqlTable& AppDatabase::dbMessages()
{
    static const SqlTable table(QStringLiteral("db_messages"),
                                {TESSARO_DB_MESSAGE_COLUMNS(TESSARO_SQL_COLUMN)});
    return table;
}

const SqlTable& AppDatabase::dbContacts()
{
    static const SqlTable table(QStringLiteral("db_contacts"),
                                {TESSARO_DB_CONTACT_COLUMNS(TESSARO_SQL_COLUMN)},
                                {QStringLiteral("id")});
    return table;
}

const QString& AppDatabase::idxMessagesConversation()
{
    static const QString sql = QStringLiteral(
        "CREATE INDEX idx_messages_conversation ON db_messages (conversation_id, send_time)");
    return sql;
}

const QString& AppDatabase::idxMessagesMsgId()
{
    static const QString sql =
        QStringLiteral("CREATE UNIQUE INDEX idx_messages_msg_id ON db_messages (msg_id)");
    return sql;
}

const QString& AppDatabase::idxMessagesServerId()
{
    static const QString sql = QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_messages_server_id ON db_messages "
        "(conversation_id, server_id)");
    return sql;
}

const QString& AppDatabase::idxMessagesClientId()
{
    static const QString sql = QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_messages_client_id ON db_messages "
        "(conversation_id, client_id)");
    return sql;
}

const QString& AppDatabase::idxMessagesOrder()
{
    return message_sql::orderIndex;
}

const QString& AppDatabase::idxMessagesUnconfirmed()
{
    return message_sql::unconfirmedIndex;
}

const QString& AppDatabase::idxMessagesUnread()
{
    // Only the unread rows, by sender: who wrote the unread messages is found
    // by one seek per sender, and read rows cost the index nothing. Marking
    // a chat read finds its unread rows by the leading conversation id.
    static const QString sql =
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_unread_senders ON db_messages "
                       "(conversation_id, from_user_id, send_time) WHERE is_read = 0");
    return sql;
}

void AppDatabase::ensureLookupIndexes(SqlConnection& connection)
{
    // Not part of a schema step: a file of any version gains them the first
    // time it opens, and later opens find them and do nothing.
    connection.executeScript(idxMessagesServerId());
    connection.executeScript(idxMessagesClientId());
    connection.executeScript(idxMessagesOrder());
    connection.executeScript(idxMessagesUnconfirmed());
    // Older files ordered their unread rows by time alone; the index by
    // sender serves every read that one served, and one is enough to keep.
    connection.executeScript(QStringLiteral("DROP INDEX IF EXISTS idx_messages_unread"));
    connection.executeScript(idxMessagesUnread());
}

void AppDatabase::create(SqlConnection& connection)
{
    connection.executeScript(dbConversations().createSql());
    connection.executeScript(dbMessages().createSql());
    connection.executeScript(dbContacts().createSql());
    connection.executeScript(idxMessagesConversation());
    connection.executeScript(idxMessagesMsgId());
    connection.executeScript(MessageHoles::createSql());
}

void AppDatabase::upgrade(SqlConnection& connection, int from)
{
    if (from < 2) {
        // Added at the end of the table: rows already stored read NULL and "sent".
        const SqlTable& messages = dbMessages();
        for (const char* name : {"client_id", "status"})
            connection.executeScript(
                QStringLiteral("ALTER TABLE db_messages ADD COLUMN ") +
                SqlTable::columnDefinition(*messages.column(QString::fromLatin1(name))));
    }
    if (from < 3)
        connection.executeScript(dbContacts().createSql());
    // Older files recorded no hole: none is known until a catch-up leaves one.
    if (from < 4)
        connection.executeScript(MessageHoles::createSql());
}

void AppDatabase::migrate(SqlConnection& connection)
{
    connection.transaction([](SqlConnection& c) {
        // Read inside the write transaction: another process may have
        // upgraded the file in the meantime.
        const int stored = c.userVersion();
        if (stored == schemaVersion)
            return;
        if (stored == 0)
            create(c);
        else
            upgrade(c, stored);
        c.setUserVersion(schemaVersion);
    });
}

void AppDatabase::prepareOnOpen(SqlConnection& connection)
{
    migrate(connection);
    ensureLookupIndexes(connection);
    // A chat's list follows only the writes of its own conversation, also
    // those too large to name their rows.
    connection.keepChangesBy(dbMessages().name(), QStringLiteral("conversation_id"));
    // No send survives the run that started it.
    connection.execute(
        QStringLiteral("UPDATE db_messages SET status = 'failed' WHERE status = 'going'"));
}

void AppDatabase::useTempFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(folder);
    if (sqlite3_temp_directory && native == sqlite3_temp_directory)
        return;
    // SQLite reads this whenever it names a temporary file. The value it
    // replaces stays allocated, a worker of another file may be reading it:
    // it is kept here, held to the end rather than lost (never destroyed, as
    // such a worker may outlive static destructors).
    static auto* replaced = new std::vector<char*>;
    if (sqlite3_temp_directory)
        replaced->push_back(sqlite3_temp_directory);
    sqlite3_temp_directory = sqlite3_mprintf("%s", native.constData());
}

const Provider<AppDatabase> appDatabaseProvider{
    QStringLiteral("appDatabase"), [](WindowContainer& c) {
        const AppPaths paths = c.read(appPathsProvider);
        // First, before any connection exists: SQLite's temporary files (large
        // sorts, temporary tables) go to our private folder, not the shared one.
        AppDatabase::useTempFolder(paths.temp());
        return std::make_unique<AppDatabase>(paths.documents());
    }};

} // namespace tessaro
