/*
 * Keeps the conversation table in step with the user's actions, the server's list and incoming
 * messages. Pinning, muting, deleting and clearing a mention are written to the store first and
 * then posted under a session stamp taken beforehand; a failed post is logged and the local change
 * stays. A list sync runs from beginListFetch through the request to syncConversations, while an
 * incoming message is counted in one job on the store's worker. The providers at the end form a
 * chain: the repository's watch feeds the list, the list feeds the visible conversations, and
 * these feed the totals.
 */
#include "data/repo/conversation_repository.h"

#include "core/net/api_exception.h"
#include "core/platform/frame_ticks_provider.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/cleared_chats_store.h"
#include "core/store/hidden_conversations_notifier.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "data/api/chat_api.h"
#include "data/db/conversation_rows.h"
#include "data/db/message_dao.h"
#include "data/db/sql_connection.h"
#include "data/repo/conversation_list_model.h"
#include "data/repo/conversation_totals.h"
#include "data/repo/visible_conversations.h"
#include "data/model/conversation_rules.h"

#include <QTimeZone>

namespace tessaro {

namespace {

const QString kSystemConversation = QStringLiteral("system");

// For rows made on the store's worker, where the window's clock is not
// read: the caller stamps updated_at itself.
class FixedTime final : public Clock {
public:
    [[nodiscard]] qint64 nowMs() const override { return 0; }
    [[nodiscard]] QTimeZone timeZone() const override { return QTimeZone::utc(); }
};

} // namespace

// Keeps references to the database, the API, the cleared-chats store and the clock, so all four
// must outlive it.
ConversationRepository::ConversationRepository(AppDatabase& db, ChatApi& api,
                                               ClearedChatsStore& cleared, const Clock& clock)
    : db_(db), api_(api), cleared_(cleared), clock_(clock), dao_(db, clock)
{}

QCoro::Task<> ConversationRepository::patch(QString id, DbConversationsCompanion changes)
{
    co_await dao_.patchConversation(id, changes);
}

QCoro::Task<> ConversationRepository::setTop(QString id, qint64 isTop, qint64 isGroup)
{
    // Stamped before the store write: a session that ends meanwhile (a
    // relogin) must not see the post go out without a token.
    const SessionStamp session = api_.sessionStamp();
    DbConversationsCompanion changes;
    changes.isTop = isTop;
    // A throw from the store leaves before the post, so the server does not hear of a change that
    // was not written.
    co_await patch(id, changes);
    try {
        co_await api_.setChatTop(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("is_top"), isTop}, {QStringLiteral("is_group"), isGroup}},
                                 session);
    } catch (const ApiException& e) {
        logEvent(logtag::session, QStringLiteral("置顶同步失败：") + e.message());
    }
}

QCoro::Task<> ConversationRepository::setNotice(QString id, qint64 isNotice, qint64 isGroup)
{
    // Same order as in setTop: stamp, store, post. Moving the stamp below the patch would let it
    // belong to a later session.
    const SessionStamp session = api_.sessionStamp();
    DbConversationsCompanion changes;
    changes.isNotice = isNotice;
    co_await patch(id, changes);
    try {
        co_await api_.isNotice(
            QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("is_notice"), isNotice}, {QStringLiteral("is_group"), isGroup}},
            session);
    } catch (const ApiException& e) {
        logEvent(logtag::session, QStringLiteral("免打扰同步失败：") + e.message());
    }
}

QCoro::Task<> ConversationRepository::remove(QString id, qint64 isGroup)
{
    const SessionStamp session = api_.sessionStamp();
    // The row goes before the server is told and is not put back here if that request fails.
    // removeLocal does this half alone, with no post.
    co_await dao_.deleteConversation(id);
    try {
        co_await api_.delChat(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("is_group"), isGroup}},
                              session);
    } catch (const ApiException& e) {
        logEvent(logtag::session, QStringLiteral("删除同步失败：") + e.message());
    }
}

QCoro::Task<> ConversationRepository::clearAt(QString id)
{
    const SessionStamp session = api_.sessionStamp();
    DbConversationsCompanion changes;
    // Zero is a value to write, not an absent one; a field left unset on the companion keeps what
    // is stored.
    changes.isAt = qint64(0);
    co_await patch(id, changes);
    try {
        co_await api_.readAtMsg(QJsonObject{{QStringLiteral("toContactId"), id}}, session);
    } catch (const ApiException& e) {
        logEvent(logtag::session, QStringLiteral("清 @ 失败：") + e.message());
    }
}

QCoro::Task<> ConversationRepository::markUnread(QString id)
{
    DbConversationsCompanion changes;
    // The count is set, not raised: a conversation with 5 unread messages goes to 1 as well.
    // Nothing is posted to the server.
    changes.unread = qint64(1);
    co_await patch(id, changes);
}

QCoro::Task<> ConversationRepository::markReadLocally(QString id)
{
    // One hop to the store, and one run of the watches, for both.
    co_await dao_.markRead(id);
}

QCoro::Task<> ConversationRepository::clearPreview(QString id)
{
    DbConversationsCompanion changes;
    // lastSendTime is left unset, so the conversation loses its text and counts but keeps the time
    // of its last message.
    changes.lastContent = QString();
    changes.unread = qint64(0);
    changes.isAt = qint64(0);
    co_await patch(id, changes);
}

QCoro::Task<> ConversationRepository::saveDraft(QString id, QString text)
{
    co_await dao_.saveDraft(id, text);
}

QCoro::Task<> ConversationRepository::renameLocal(QString id, QString name)
{
    DbConversationsCompanion changes;
    changes.displayName = name;
    co_await patch(id, changes);
}

QCoro::Task<> ConversationRepository::setOnline(QString id, qint64 online)
{
    DbConversationsCompanion changes;
    changes.isOnline = online;
    co_await patch(id, changes);
}

QCoro::Task<> ConversationRepository::applyServerPatch(QString id, ServerPatch serverPatch)
{
    // Each value is copied only when the server's patch holds it: a patch with nothing but isTop =
    // 1 pins the conversation and leaves its name and mute setting as stored.
    DbConversationsCompanion changes;
    if (serverPatch.displayName)
        changes.displayName = *serverPatch.displayName;
    if (serverPatch.isNotice)
        changes.isNotice = *serverPatch.isNotice;
    if (serverPatch.isTop)
        changes.isTop = *serverPatch.isTop;
    co_await patch(id, changes);
}

QCoro::Task<> ConversationRepository::removeLocal(QString id)
{
    co_await dao_.deleteConversation(id);
}

QCoro::Task<> ConversationRepository::upsert(Conversation conversation)
{
    co_await dao_.upsertConversation(conversation);
}

QCoro::Task<> ConversationRepository::wipeLocal()
{
    co_await dao_.clearConversations();
    co_await MessageDao::clearMessages(db_);
}

QCoro::Task<std::optional<Conversation>> ConversationRepository::find(QString id)
{
    co_return co_await dao_.findConversation(id);
}

SqlWatch<std::optional<Conversation>>
ConversationRepository::watchOne(const QString& id,
                                 std::function<void(const std::optional<Conversation>&)> onChange)
{
    // Its own row only: a write elsewhere in the table costs one keyed read.
    return db_.watch<std::optional<Conversation>>(
        {ConversationDao::selectByIdSql(), {id}, {AppDatabase::dbConversations().name()}},
        [](const SqlRows& rows) {
            // A missing row, or one deleted while it is watched, reaches the listener as nullopt.
            return rows.isEmpty() ? std::nullopt
                                  : std::optional<Conversation>(ConversationRows::fromRow(rows.first()));
        },
        std::move(onChange));
}

SqlWatch<QList<Conversation>>
ConversationRepository::watch(std::function<void(const QList<Conversation>&)> onChange)
{
    return dao_.watchConversations(std::move(onChange));
}

QCoro::Task<QList<Conversation>> ConversationRepository::all()
{
    co_return co_await dao_.allConversations();
}

Conversation ConversationRepository::fromContact(const Contact& contact)
{
    Conversation conversation;
    conversation.id = contact.id;
    // title() rather than displayName, so the conversation starts with the same text the contact
    // list gives for Qt::DisplayRole.
    conversation.displayName = contact.title();
    conversation.avatar = contact.avatar;
    conversation.isGroup = contact.isGroup;
    conversation.role = contact.role;
    conversation.isOnline = contact.isOnline;
    // The last type and the notice flag start from fixed values instead of the contact; whatever
    // is not assigned here keeps Conversation's own default.
    conversation.lastType = Conversation::defaultLastType;
    conversation.isNotice = 1;
    return conversation;
}

QCoro::Task<Conversation> ConversationRepository::ensureFromContact(Contact contact)
{
    // A stored conversation is returned as it is, even when the contact now has another name or
    // avatar: this method creates a row but does not refresh one.
    if (std::optional<Conversation> stored = co_await dao_.findConversation(contact.id))
        co_return *stored;
    const Conversation created = fromContact(contact);
    co_await dao_.upsertConversation(created);
    // The caller gets the object built above, not a row read back from the store.
    co_return created;
}

QCoro::Task<> ConversationRepository::ensureFromContactInfo(QJsonObject map)
{
    const QString id = asText(map.value(QStringLiteral("id")));
    if (id.isEmpty())
        co_return;
    // The map only fills in a missing row, so it cannot overwrite the name, counts or settings of
    // a stored conversation.
    if (co_await dao_.findConversation(id))
        co_return;
    co_await dao_.upsertConversation(Conversation::fromContactInfo(map));
}

Conversation ConversationRepository::blankClearedPreview(Conversation conversation) const
{
    // The cleared-chats store decides by the id and the time of the last message. Only the text
    // and the counts are blanked; the conversation and its time stay, so it remains in the list
    // without a preview.
    if (cleared_.hidesPreview(conversation.id, conversation.lastSendTime)) {
        conversation.lastContent.clear();
        conversation.unread = 0;
        conversation.isAt = 0;
    }
    return conversation;
}

QCoro::Task<QList<Conversation>>
ConversationRepository::syncFromServer(std::optional<SessionStamp> session)
{
    // Begun before the request: what the user changes while it is on its way
    // is newer than the list it brings.
    const ConversationEditLog::Fetch fetch = dao_.beginListFetch();
    QList<Conversation> conversations;
    {
        // The parsed reply goes once its rows are read: with thousands of
        // conversations it is as large as the rows, and the write's own
        // copies come on top.
        const QList<QJsonObject> maps = co_await api_.getContacts(session);
        conversations.reserve(maps.size());
        for (const QJsonObject& map : maps) {
            Conversation conversation = Conversation::fromServerJson(map);
            // An entry without an id could not be found again by the keyed reads and patches, so
            // it is left out of both the write and the result.
            if (conversation.id.isEmpty())
                continue;
            // Blanked before the rows are stored and returned, so neither the table nor the caller
            // gets back a preview the user has cleared.
            conversations.append(blankClearedPreview(std::move(conversation)));
        }
    }
    // A failed request throws past this line: the stored rows stay untouched and the caller sees
    // the exception, unlike in setTop or remove, which log it. The fetch mark goes along so the
    // write can tell local edits made since then from the list's values.
    co_await dao_.syncConversations(conversations, fetch);
    co_return conversations;
}

QCoro::Task<std::optional<Conversation>>
ConversationRepository::applyIncomingMessage(Message message, QString myUserId)
{
    const QString id = message.conversationId;
    // nullopt tells the caller that nothing was counted, either because the message names no
    // conversation or because it belongs to the system one, which gets no row here.
    if (id.isEmpty() || id == kSystemConversation)
        co_return std::nullopt;
    // The counts are read and written in one job of the store's worker: a
    // local change that lands meanwhile (a mark-read) is never overwritten
    // by counts read before it.
    co_return co_await db_.transaction(
        [message = std::move(message), myUserId = std::move(myUserId),
         updatedAt = clock_.nowMs()](SqlConnection& c) -> std::optional<Conversation> {
            // The job uses only what the lambda owns. The message and user id were moved in and
            // the time was read beforehand, and this is not captured, so the worker touches no
            // member of the repository.
            return countIncoming(c, message, myUserId, updatedAt);
        });
}

// Works out the conversation as it stands after one message and writes it. The new counts are
// derived from the row read here, so reading and writing must stay in one job on the same
// connection. Callers have already ruled out an empty id and the system conversation.
Conversation ConversationRepository::countIncoming(SqlConnection& c, const Message& message,
                                                   const QString& myUserId, qint64 updatedAt)
{
    const std::optional<SqlRow> row =
        c.selectOne(ConversationDao::selectByIdSql(), {message.conversationId});
    const std::optional<Conversation> stored =
        row ? std::optional<Conversation>(ConversationRows::fromRow(*row)) : std::nullopt;
    // The rules get the stored row, or nothing for a first message, and return the full
    // conversation; which of its fields reach the table is decided below.
    const Conversation next = ConversationRules::applyIncoming(stored, message, myUserId).conversation;
    DbConversationsCompanion changes;
    changes.updatedAt = updatedAt;
    changes.lastContent = next.lastContent;
    changes.lastSendTime = next.lastSendTime;
    changes.lastType = next.lastType;
    changes.unread = next.unread;
    changes.isAt = next.isAt;
    if (stored) {
        // Only the last message and its counts: a pin, mute, rename or draft
        // made meanwhile stays.
        c.update(changes, QStringLiteral("id"), next.id);
    } else {
        // A first message needs the full row, not just the last-message fields. The conversion
        // takes its time from FixedTime, which gives 0, so updatedAt has to be set again before
        // the insert.
        DbConversationsCompanion whole = ConversationRows::toCompanion(next, FixedTime{});
        whole.updatedAt = updatedAt;
        c.insert(whole, OnConflict::UpdateAll);
    }
    return next;
}

// Builds a job for the caller to run on a connection of its choice, so that the count can share a
// job with other writes. The clock is read now: updated_at is the time the counter was made, not
// the time it runs.
std::function<ConversationRepository::IncomingCount(SqlConnection&)>
ConversationRepository::incomingCounter(Message message, QString myUserId,
                                        QJsonObject contactInfo) const
{
    return [message = std::move(message), myUserId = std::move(myUserId),
            mustExist = asText(contactInfo.value(QStringLiteral("id"))),
            updatedAt = clock_.nowMs()](SqlConnection& c) {
        IncomingCount result;
        try {
            // An id in contactInfo names a conversation that must already be stored; if it is not,
            // the result goes back before counted is set. Without an id the check is skipped and a
            // missing row may be created.
            if (!mustExist.isEmpty() &&
                !c.selectOne(ConversationDao::selectByIdSql(), {mustExist}))
                return result;
            // Set ahead of the next check, so a message of the system conversation is reported as
            // counted while result.conversation stays unset.
            result.counted = true;
            if (!message.conversationId.isEmpty() && message.conversationId != kSystemConversation)
                result.conversation = countIncoming(c, message, myUserId, updatedAt);
        } catch (...) {
            // A failed statement took back only its own writes: the message
            // stays stored whatever its count does, as when the two were
            // separate writes.
            result.error = std::current_exception();
        }
        // Exceptions come back inside the result instead of being thrown, so the caller has to
        // look at error; counted may be true even then.
        return result;
    };
}

const Provider<ConversationRepository> conversationRepositoryProvider{
    QStringLiteral("conversationRepository"), [](WindowContainer& c) {
        return std::make_unique<ConversationRepository>(
            c.read(appDatabaseProvider), c.read(chatApiProvider), c.read(clearedChatsStoreProvider),
            c.read(clockProvider));
    }};

const Provider<ConversationListModel> conversationListProvider{
    QStringLiteral("conversationList"), [](WindowContainer& c) {
        FrameTicks& ticks = c.read(frameTicksProvider);
        auto list = std::make_unique<ConversationListModel>();
        // The list keeps the pointer to the ticks, so they must outlive it.
        list->follow(c.read(conversationRepositoryProvider).watch(), &ticks);
        return list;
    }};

const Provider<VisibleConversations> visibleConversationsProvider{
    QStringLiteral("visibleConversations"), [](WindowContainer& c) {
        // Builds on the shared list model instead of opening a second watch on the table.
        return std::make_unique<VisibleConversations>(c.read(conversationListProvider),
                                                      c.read(hiddenConversationsProvider));
    }};

const Provider<ConversationTotals> visibleTotalsProvider{
    QStringLiteral("visibleTotals"), [](WindowContainer& c) {
        // The source is the visible conversations, not the whole list, so the totals follow what
        // that list holds.
        return std::make_unique<ConversationTotals>(c.read(visibleConversationsProvider));
    }};

} // namespace tessaro
