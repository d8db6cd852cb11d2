#pragma once

#include "core/platform/provider.h"
#include "data/db/db_contact.h"
#include "data/db/db_contacts_companion.h"
#include "data/db/db_conversation.h"
#include "data/db/db_conversations_companion.h"
#include "data/db/db_message.h"
#include "data/db/db_messages_companion.h"
#include "data/db/sql_database.h"
#include "data/db/sql_table.h"

#include <QString>
#include <QStringList>

namespace tessaro {

// The chat store: messages, conversations, contacts and the holes in the
// stored history (MessageHoles) in "tessaro_im.sqlite" inside the
// application documents folder. Every AppDatabase of the process
// on that file shares one worker and connection. The first one to open the
// file brings its schema to schemaVersion and marks messages that were still
// being sent as failed (their sending ended with the previous run).
class AppDatabase : public SqlDatabase {
public:
    static constexpr int schemaVersion = 4;
    static constexpr QStringView fileName = u"tessaro_im.sqlite";

    // documentsFolder empty (the folder cannot be found): every call fails.
    explicit AppDatabase(const QString& documentsFolder);

    [[nodiscard]] static QString pathIn(const QString& documentsFolder);

    // The tables, in the order they are created.
    [[nodiscard]] static const SqlTable& dbConversations();
    [[nodiscard]] static const SqlTable& dbMessages();
    [[nodiscard]] static const SqlTable& dbContacts();
    // The index statements, in the order they are created.
    [[nodiscard]] static const QString& idxMessagesConversation();
    [[nodiscard]] static const QString& idxMessagesMsgId();
    // The lookups of a merging write (by server id, by client id, each within
    // a conversation). Created when the file opens if absent, whatever its
    // version, so files from before them gain them without a schema step.
    [[nodiscard]] static const QString& idxMessagesServerId();
    [[nodiscard]] static const QString& idxMessagesClientId();
    // The conversation's order (send time, the server's order, local id; see
    // MessageDao), created the same way.
    [[nodiscard]] static const QString& idxMessagesOrder();
    // The unconfirmed rows an echo may claim, created the same way.
    [[nodiscard]] static const QString& idxMessagesUnconfirmed();
    // The unread rows of a conversation by sender and time, created the same way.
    [[nodiscard]] static const QString& idxMessagesUnread();
    static void ensureLookupIndexes(SqlConnection& connection);

    // The creation step (a new file) and the upgrade step (an older one).
    static void create(SqlConnection& connection);
    static void upgrade(SqlConnection& connection, int from);
    // Reads the stored version and runs the step it needs, in one
    // transaction; afterwards the stored version is schemaVersion.
    static void migrate(SqlConnection& connection);
    // Points SQLite's temporary files (for the whole process) at folder; an
    // empty folder (not found) leaves SQLite's own choice.
    static void useTempFolder(const QString& folder);
    // What runs when the file is first opened in this process.
    static void prepareOnOpen(SqlConnection& connection);
};

// The window's handle on the chat store in the standard documents folder.
// Every window's handle on that file shares one worker and connection.
extern const Provider<AppDatabase> appDatabaseProvider;

} // namespace tessaro
