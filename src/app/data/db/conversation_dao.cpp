#include "data/db/conversation_dao.h"

#include "core/util/log.h"
#include "data/db/conversation_rows.h"
#include "data/db/message_holes.h"
#include "data/db/message_statements.h"
#include "data/db/sql_helpers.h"
#include "data/model/conversation_rules.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace tessaro {
namespace {

QCoro::Task<> alreadyFinished()
{
    co_return;
}

} // namespace

ConversationDao::ConversationDao(AppDatabase& db, const Clock& clock)
    : db_(db), clock_(clock), edits_(db.shared<ConversationEditLog>())
{}

ConversationEditLog::Fetch ConversationDao::beginListFetch() const
{
    return ConversationEditLog::begin(edits_);
}

const QString& ConversationDao::selectAllSql()
{
    // No ORDER BY: list order is decided in code, ties by the order rows come in.
    static const QString sql = QStringLiteral("SELECT * FROM db_conversations");
    return sql;
}

const QString& ConversationDao::countAllSql()
{
    static const QString sql = QStringLiteral("SELECT count(*) AS n FROM db_conversations");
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
        // A row already read is left alone: a write that changes nothing
        // would still run every watch of the table again.
        QStringLiteral("UPDATE db_conversations SET unread = 0 WHERE id = ? AND unread IS NOT 0");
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

namespace {

const QString& rowKey()
{
    static const QString name = QStringLiteral("row_key");
    return name;
}

// A conversation without a known time ranks as time 0, below every known one.
qint64 rank(const Conversation& c)
{
    return std::max<qint64>(c.lastSendTime, 0);
}

// List order without the tie: pinned first, then newest first.
bool listedBefore(const Conversation& a, const Conversation& b)
{
    const bool aTop = a.isTop == 1;
    const bool bTop = b.isTop == 1;
    if (aTop != bTop)
        return aTop;
    return rank(a) > rank(b);
}

// Where each conversation of a list read in table order goes in list order:
// listedBefore, ties in table order. One sort of small keys, so that no
// conversation moves until its place is known.
QList<int> listOrder(const QList<Conversation>& list)
{
    struct Key {
        bool top;
        qint64 rank;
        int at;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(list.size()));
    for (int i = 0; i < int(list.size()); ++i)
        keys.push_back({list.at(i).isTop == 1, rank(list.at(i)), i});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.top != b.top)
            return a.top;
        if (a.rank != b.rank)
            return a.rank > b.rank;
        return a.at < b.at;
    });
    QList<int> order;
    order.reserve(list.size());
    for (const Key& key : keys)
        order.append(key.at);
    return order;
}

// Moves each item to its place in list order (order[k] is the one that goes
// to k), within the list: following each cycle of the order moves every item
// once, and no second list of them is made.
template <typename T> void placeInOrder(QList<T>& list, const QList<int>& order)
{
    std::vector<bool> placed(size_t(order.size()), false);
    T* at = list.data();
    for (int start = 0; start < int(order.size()); ++start) {
        if (placed[size_t(start)])
            continue;
        T held = std::move(at[start]);
        int k = start;
        for (;;) {
            placed[size_t(k)] = true;
            const int from = order.at(k);
            if (from == start) {
                at[k] = std::move(held);
                break;
            }
            at[k] = std::move(at[from]);
            k = from;
        }
    }
}

// The list on the worker, kept in list order with each row's id, so a write
// costs a search and a move instead of a read, a mapping and a sort of every
// row. A row is known by what it reads as, its conversation and its
// updated_at, the only column the conversation does not carry: the rows
// themselves are not kept (thousands of them were as large as the list).
class ConversationFollower {
public:
    std::shared_ptr<const QList<Conversation>> reset(const SqlRows& rows)
    {
        QList<Conversation> list = ConversationRows::fromRows(rows);
        QList<qint64> rowIds;
        QList<qint64> updated;
        rowIds.reserve(rows.size());
        updated.reserve(rows.size());
        for (const SqlRow& row : rows) {
            rowIds.append(row.int64(rowKey()));
            updated.append(row.int64(updatedAtColumn()));
        }
        const QList<int> order = listOrder(list);
        placeInOrder(list, order);
        placeInOrder(rowIds, order);
        placeInOrder(updated, order);
        // Like any watch: a run that reads the same rows delivers nothing.
        if (started_ && rowIds == rowIds_ && updated == updated_ && list == list_)
            return nullptr;
        started_ = true;
        list_ = std::move(list);
        rowIds_ = std::move(rowIds);
        updated_ = std::move(updated);
        return publish(true);
    }

    std::shared_ptr<const QList<Conversation>> apply(const SqlRows& rows,
                                                     const QList<qint64>& changed)
    {
        bool differs = false;
        QList<qint64> seen;
        for (const SqlRow& row : rows) {
            const qint64 rowId = row.int64(rowKey());
            seen.append(rowId);
            Conversation next = ConversationRows::fromRow(row);
            const qint64 updatedAt = row.int64(updatedAtColumn());
            const qsizetype at = rowIds_.indexOf(rowId);
            if (at >= 0 && list_.at(at) == next) {
                if (updated_.at(at) == updatedAt)
                    continue; // written with the values it had
                // A column the list does not show.
                updated_[at] = updatedAt;
                differs = true;
                continue;
            }
            differs = true;
            if (at >= 0)
                removeAt(at);
            // An id is unique: a row of the same id under another row id was
            // replaced.
            for (qsizetype i = 0; i < list_.size(); ++i)
                if (list_.at(i).id == next.id) {
                    removeAt(i);
                    break;
                }
            insertSorted(std::move(next), rowId, updatedAt);
        }
        for (const qint64 rowId : changed) {
            if (seen.contains(rowId))
                continue;
            const qsizetype at = rowIds_.indexOf(rowId);
            if (at < 0)
                continue;
            removeAt(at);
            differs = true;
        }
        return publish(differs);
    }

private:
    static const QString& updatedAtColumn()
    {
        static const QString name = QStringLiteral("updated_at");
        return name;
    }

    void removeAt(qsizetype i)
    {
        list_.removeAt(i);
        rowIds_.removeAt(i);
        updated_.removeAt(i);
    }

    void insertSorted(Conversation c, qint64 rowId, qint64 updatedAt)
    {
        // After every row it does not come before, and among equals by row
        // id, which is the table order of a full read.
        qsizetype lo = 0;
        qsizetype hi = list_.size();
        while (lo < hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            const Conversation& m = list_.at(mid);
            const bool goesBefore = listedBefore(c, m) ||
                                    (!listedBefore(m, c) && rowId < rowIds_.at(mid));
            if (goesBefore)
                hi = mid;
            else
                lo = mid + 1;
        }
        list_.insert(lo, std::move(c));
        rowIds_.insert(lo, rowId);
        updated_.insert(lo, updatedAt);
    }

    std::shared_ptr<const QList<Conversation>> publish(bool differs) const
    {
        return differs ? std::make_shared<const QList<Conversation>>(list_) : nullptr;
    }

    bool started_ = false;
    // In list order: the conversations, their row ids and their updated_at.
    QList<Conversation> list_;
    QList<qint64> rowIds_;
    QList<qint64> updated_;
};

} // namespace

const QString& ConversationDao::followAllSql()
{
    static const QString sql = QStringLiteral("SELECT rowid AS row_key, * FROM db_conversations");
    return sql;
}

const QString& ConversationDao::followRowsSql()
{
    static const QString sql =
        QStringLiteral("SELECT rowid AS row_key, * FROM db_conversations WHERE rowid IN "
                       "(SELECT value FROM json_each(?))");
    return sql;
}

QCoro::Task<> ConversationDao::upsertConversation(const Conversation& conversation)
{
    DbConversationsCompanion row = ConversationRows::toCompanion(conversation, clock_);
    edits_->written(row);
    return db_.run([row = std::move(row)](SqlConnection& c) {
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
    return db_.run([id, stamped = handOverPatch(id, changes)](SqlConnection& c) {
        writePatch(c, id, stamped);
    });
}

DbConversationsCompanion ConversationDao::handOverPatch(const QString& id,
                                                        const DbConversationsCompanion& changes)
{
    DbConversationsCompanion stamped = changes;
    stamped.updatedAt = clock_.nowMs();
    edits_->changed(id, stamped);
    return stamped;
}

void ConversationDao::writePatch(SqlConnection& connection, const QString& id,
                                 const DbConversationsCompanion& stamped)
{
    connection.update(stamped, QStringLiteral("id"), id);
}

QCoro::Task<> ConversationDao::saveDraft(const QString& id, const QString& draft)
{
    DbConversationsCompanion changes;
    changes.draft = draft;
    return patchConversation(id, changes);
}

QCoro::Task<> ConversationDao::clearUnread(const QString& id)
{
    DbConversationsCompanion read;
    read.unread = qint64(0);
    edits_->changed(id, read);
    return db_.run([id](SqlConnection& c) { c.execute(clearUnreadSql(), {id}); });
}

QCoro::Task<> ConversationDao::markRead(const QString& id)
{
    DbConversationsCompanion read;
    read.unread = qint64(0);
    edits_->changed(id, read);
    return db_.run([id](SqlConnection& c) {
        c.execute(clearUnreadSql(), {id});
        c.execute(message_sql::markRead, {id});
    });
}

QCoro::Task<> ConversationDao::deleteConversation(const QString& id)
{
    edits_->deleted(id);
    return db_.run([id](SqlConnection& c) {
        c.execute(deleteByIdSql(), {id});
        c.execute(deleteMessagesSql(), {id});
        c.execute(MessageHoles::forgetConversationSql(), {id});
    });
}

SqlWatch<QList<Conversation>>
ConversationDao::watchConversations(std::function<void(const QList<Conversation>&)> onChange)
{
    auto follower = std::make_shared<ConversationFollower>();
    const QString table = AppDatabase::dbConversations().name();
    return db_.followRows<QList<Conversation>>(
        {followAllSql(), {}, {table}}, table, followRowsSql(),
        {[follower](const SqlRows& rows) { return follower->reset(rows); },
         [follower](const SqlRows& rows, const QList<qint64>& changed) {
             return follower->apply(rows, changed);
         }},
        std::move(onChange));
}

QCoro::Task<QList<Conversation>> ConversationDao::allConversations()
{
    return db_.run([](SqlConnection& c) {
        // Each row becomes a conversation as it is stepped: no rows are kept.
        QList<Conversation> list;
        // Counting walks the table's pages without reading a row: cheaper
        // than growing a list of thousands step by step.
        if (const std::optional<SqlRow> count = c.selectOne(countAllSql()))
            list.reserve(count->int64(QStringLiteral("n")));
        ConversationRows::Reader read;
        c.forEachRow(selectAllSql(), {}, [&](const SqlStepRow& row) { list.append(read(row)); });
        placeInOrder(list, listOrder(list));
        return list;
    });
}

QCoro::Task<> ConversationDao::syncConversations(const QList<Conversation>& conversations,
                                                 const ConversationEditLog::Fetch& fetch)
{
    if (conversations.isEmpty()) {
        logEvent(logtag::session, u"服务端返回空列表，保留本地缓存（不清空聊天列表）");
        return alreadyFinished();
    }
    QList<DbConversationsCompanion> rows;
    rows.reserve(conversations.size());
    for (const Conversation& conversation : conversations)
        rows.append(ConversationRows::toSyncCompanion(conversation, clock_));
    // Taken now, as the write is handed to the store: a change handed over
    // later is written after the list anyway.
    rows = fetch.overlay(std::move(rows));
    return db_.transaction([rows = std::move(rows)](SqlConnection& c) {
        QSet<QString> listed;
        listed.reserve(rows.size());
        for (const DbConversationsCompanion& row : rows) {
            c.insert(row, OnConflict::UpdateAll);
            listed.insert(row.id.get());
        }
        // Every listed id has its row now. A table that holds no more rows
        // than the list names holds no other row: nothing to delete, and
        // every row is one the list named. Reading the list as JSON again
        // (twice, for the 5,000 of a full sync) cost more than the inserts'
        // lookups, and a sync of the same list is the usual one.
        const std::optional<SqlRow> count = c.selectOne(countAllSql());
        if (count && count->int64(QStringLiteral("n")) == listed.size()) {
            c.execute(recalledPreviewAllSql(), {Conversation::recalledLastType});
            return;
        }
        const SqlValue json = jsonIdList(QStringList(listed.cbegin(), listed.cend()));
        c.execute(deleteUnlistedSql(), {json});
        c.execute(recalledPreviewSql(), {Conversation::recalledLastType, json});
    });
}

// The recall line's update, and which rows it takes (see recalledPreviewSql).
#define TESSARO_RECALLED_PREVIEW                                                                   \
    "UPDATE db_conversations AS c SET last_type = ?1, last_content = IFNULL(("                     \
    "SELECT json_extract(m.extra, '$.recallNotice') FROM db_messages AS m "                        \
    "WHERE m.conversation_id = c.id AND m.send_time = c.last_send_time AND m.is_undo = 1 "         \
    "AND json_valid(m.extra) LIMIT 1), '') WHERE "
#define TESSARO_RECALLED_LAST                                                                      \
    " c.last_type != ?1 "                                                                          \
    "AND EXISTS (SELECT 1 FROM db_messages AS m WHERE m.conversation_id = c.id "                   \
    "AND m.send_time = c.last_send_time AND m.is_undo = 1) "                                       \
    "AND NOT EXISTS (SELECT 1 FROM db_messages AS m WHERE m.conversation_id = c.id "               \
    "AND m.send_time = c.last_send_time AND m.is_undo = 0 AND m.content = c.last_content)"

const QString& ConversationDao::recalledPreviewSql()
{
    // A list written from the server may name a message this store knows
    // was recalled as a conversation's last one, with its words: the preview
    // becomes the recall line (with the notice the recall brought, if any),
    // as it did when the recall came. The last message is the recalled one
    // at the time the list gives, unless a message that was not recalled
    // shows those words at that time.
    static const QString sql =
        QStringLiteral(TESSARO_RECALLED_PREVIEW
                       "c.id IN (SELECT value FROM json_each(?2)) AND" TESSARO_RECALLED_LAST);
    return sql;
}

const QString& ConversationDao::recalledPreviewAllSql()
{
    // The same, when the list named every row.
    static const QString sql = QStringLiteral(TESSARO_RECALLED_PREVIEW TESSARO_RECALLED_LAST);
    return sql;
}

#undef TESSARO_RECALLED_PREVIEW
#undef TESSARO_RECALLED_LAST

QCoro::Task<> ConversationDao::clearConversations()
{
    return db_.run([](SqlConnection& c) { c.execute(deleteAllSql()); });
}

} // namespace tessaro
