#pragma once

#include "core/util/clock.h"
#include "data/db/app_database.h"
#include "data/db/conversation_edit_log.h"
#include "data/db/db_conversations_companion.h"
#include "data/db/sql_watch.h"
#include "data/model/conversation.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tessaro {

// The operations on db_conversations: the conversation list the user sees (a
// watched query), the single-row writes of the conversation repository and
// the full synchronisation with the server's list.
//
// A small handle over the database and the clock that stamps updated_at;
// both must outlive it. Every call is handed to the database's worker before
// it returns, so the handle itself may go while its calls are still running.
// Database errors reach the caller unchanged; writes to an id without a row
// change nothing and report nothing.
class ConversationDao {
public:
    ConversationDao(AppDatabase& db, const Clock& clock);

    // Inserts the row, or overwrites every column of the row with that id
    // (the draft, the counts and updated_at included).
    QCoro::Task<> upsertConversation(const Conversation& conversation);
    [[nodiscard]] QCoro::Task<std::optional<Conversation>> findConversation(const QString& id);
    // Writes the present columns, and updated_at = now (whatever the
    // companion holds for it), into the row with that id.
    QCoro::Task<> patchConversation(const QString& id, const DbConversationsCompanion& changes);
    // patchConversation in two halves, for a caller that writes the patch in
    // a job of its own together with other writes: handOverPatch stamps the
    // change and logs it against the list fetches, and must be called on the
    // handle's thread as the job is handed to the store; writePatch runs in
    // that job on the worker.
    [[nodiscard]] DbConversationsCompanion handOverPatch(const QString& id,
                                                         const DbConversationsCompanion& changes);
    static void writePatch(SqlConnection& connection, const QString& id,
                           const DbConversationsCompanion& stamped);
    // A patch of the draft alone; a conversation without a row keeps none.
    QCoro::Task<> saveDraft(const QString& id, const QString& draft);
    // Sets unread to 0 and nothing else: the mention count and updated_at stay.
    QCoro::Task<> clearUnread(const QString& id);
    // clearUnread, then every stored message of the conversation read, in
    // one job of the store's worker (two statements, not one transaction).
    QCoro::Task<> markRead(const QString& id);
    // Deletes the row, then every message of the conversation. Two statements,
    // not one transaction: a failure of the second leaves the row deleted.
    QCoro::Task<> deleteConversation(const QString& id);
    // Every row in list order: first once, then after every committed change
    // of the table that changes the result.
    [[nodiscard]] SqlWatch<QList<Conversation>>
    watchConversations(std::function<void(const QList<Conversation>&)> onChange = {});
    // Every row, once, in list order: the pinned conversations first, each
    // group by last-message time (newest first, unknown times last), ties in
    // table order.
    [[nodiscard]] QCoro::Task<QList<Conversation>> allConversations();
    // A fetch of the server's list begins: what this store's rows go
    // through until its list is written wins over that list.
    [[nodiscard]] ConversationEditLog::Fetch beginListFetch() const;
    // Replaces the table's content by the server's list in one transaction:
    // the listed rows take every column but the draft, the others are deleted
    // (their messages stay). An empty list changes nothing and is logged.
    // With the fetch that read the list, the rows changed, deleted or begun
    // since it began stay as they are now.
    QCoro::Task<> syncConversations(const QList<Conversation>& conversations,
                                    const ConversationEditLog::Fetch& fetch = {});
    // Deletes every row; messages stay.
    QCoro::Task<> clearConversations();

    // The statements written here (inserts and updates are made from the
    // table's description), for checking their query plans.
    [[nodiscard]] static const QString& selectAllSql();
    [[nodiscard]] static const QString& countAllSql();
    [[nodiscard]] static const QString& selectByIdSql();
    [[nodiscard]] static const QString& clearUnreadSql();
    [[nodiscard]] static const QString& deleteByIdSql();
    [[nodiscard]] static const QString& deleteMessagesSql();
    [[nodiscard]] static const QString& deleteUnlistedSql();
    [[nodiscard]] static const QString& recalledPreviewSql();
    [[nodiscard]] static const QString& recalledPreviewAllSql();
    [[nodiscard]] static const QString& deleteAllSql();
    // The watched list: every row with its row id, and the rows of a JSON
    // list of row ids (after a write, only the rows it changed are read).
    [[nodiscard]] static const QString& followAllSql();
    [[nodiscard]] static const QString& followRowsSql();

private:
    AppDatabase& db_;
    const Clock& clock_;
    std::shared_ptr<ConversationEditLog> edits_;
};

} // namespace tessaro
