#include "data/db/conversation_dao.h"

#include "core/util/log.h"
#include "data/db/conversation_rows.h"
#include "data/db/sql_helpers.h"
#include "data/model/conversation_rules.h"

namespace tessaro {
namespace {

QCoro::Task<> finished()
{
    co_return;
}

} // namespace

ConversationDao::ConversationDao(AppDatabase& db, const Clock& clock) : db_(db), clock_(clock) {}

const QString& ConversationDao::selectAllSql()
{
    // No ORDER BY: list order is decided in code, ties by the order rows come in.
    static const QString sql = QStringLiteral("SELECT * FROM db_conversations");
    return sql;
}

const QString& ConversationDao::selectByIdSql()
{
    static const QString sql = QStringLiteral("SELECT * FROM db_conversations WHERE id = ?");
    return sql;
}

const QString& ConversationDao::clearUnreadSql()
{
    static const QString sql =
        QStringLiteral("UPDATE db_conversations SET unread = 0 WHERE id = ?");
    return sql;
}

const QString& ConversationDao::deleteByIdSql()
{
    static const QString sql = QStringLiteral("DELETE FROM db_conversations WHERE id = ?");
    return sql;
}

const QString& ConversationDao::deleteMessagesSql()
{
    static const QString sql = QStringLiteral("DELETE FROM db_messages WHERE conversation_id = ?");
    return sql;
}

const QString& ConversationDao::deleteUnlistedSql()
{
    // The listed ids travel as one JSON parameter: a server list may hold
    // more ids than a statement may have parameters.
    static const QString sql = QStringLiteral(
        "DELETE FROM db_conversations WHERE id NOT IN (SELECT value FROM json_each(?))");
    return sql;
}

const QString& ConversationDao::deleteAllSql()
{
    static const QString sql = QStringLiteral("DELETE FROM db_conversations");
    return sql;
}

QList<Conversation> ConversationDao::sorted(const SqlRows& rows)
{
    return ConversationRules::topFirst(ConversationRows::fromRows(rows));
}

QCoro::Task<> ConversationDao::upsertConversation(const Conversation& conversation)
{
    return db_.run([row = ConversationRows::toCompanion(conversation, clock_)](SqlConnection& c) {
        c.insert(row, OnConflict::UpdateAll);
    });
}

QCoro::Task<std::optional<Conversation>> ConversationDao::findConversation(const QString& id)
{
    return db_.run([id](SqlConnection& c) -> std::optional<Conversation> {
        const std::optional<SqlRow> row = c.selectOne(selectByIdSql(), {id});
        if (!row)
            return std::nullopt;
        return ConversationRows::fromRow(*row);
    });
}

QCoro::Task<> ConversationDao::patchConversation(const QString& id,
                                                 const DbConversationsCompanion& changes)
{
    DbConversationsCompanion stamped = changes;
    stamped.updatedAt = clock_.nowMs();
    return db_.run([id, stamped = std::move(stamped)](SqlConnection& c) {
        c.update(stamped, QStringLiteral("id"), id);
    });
}

QCoro::Task<> ConversationDao::saveDraft(const QString& id, const QString& draft)
{
    DbConversationsCompanion changes;
    changes.draft = draft;
    return patchConversation(id, changes);
}

QCoro::Task<> ConversationDao::clearUnread(const QString& id)
{
    return db_.run([id](SqlConnection& c) { c.execute(clearUnreadSql(), {id}); });
}

QCoro::Task<> ConversationDao::deleteConversation(const QString& id)
{
    return db_.run([id](SqlConnection& c) {
        c.execute(deleteByIdSql(), {id});
        c.execute(deleteMessagesSql(), {id});
    });
}

SqlWatch<QList<Conversation>>
ConversationDao::watchConversations(std::function<void(const QList<Conversation>&)> onChange)
{
    return db_.watch<QList<Conversation>>(
        {selectAllSql(), {}, {AppDatabase::dbConversations().name()}}, &ConversationDao::sorted,
        std::move(onChange));
}

QCoro::Task<QList<Conversation>> ConversationDao::allConversations()
{
    return db_.run([](SqlConnection& c) { return sorted(c.select(selectAllSql())); });
}

QCoro::Task<> ConversationDao::syncConversations(const QList<Conversation>& conversations)
{
    if (conversations.isEmpty()) {
        logEvent(logtag::session, u"服务端返回空列表，保留本地缓存（不清空聊天列表）");
        return finished();
    }
    QList<DbConversationsCompanion> rows;
    QStringList ids;
    rows.reserve(conversations.size());
    ids.reserve(conversations.size());
    for (const Conversation& conversation : conversations) {
        rows.append(ConversationRows::toSyncCompanion(conversation, clock_));
        ids.append(conversation.id);
    }
    return db_.transaction([rows = std::move(rows), listed = jsonIdList(ids)](SqlConnection& c) {
        for (const DbConversationsCompanion& row : rows)
            c.insert(row, OnConflict::UpdateAll);
        c.execute(deleteUnlistedSql(), {listed});
    });
}

QCoro::Task<> ConversationDao::clearConversations()
{
    return db_.run([](SqlConnection& c) { c.execute(deleteAllSql()); });
}

} // namespace tessaro
