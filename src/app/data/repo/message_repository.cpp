#include "data/repo/message_repository.h"

#include "core/net/api_exception.h"
#include "core/platform/window_container.h"
#include "core/store/cleared_chats_store.h"
#include "core/util/log.h"
#include "data/api/chat_api.h"
#include "data/db/message_dao.h"
#include "data/db/sql_connection.h"
#include "data/db/sql_helpers.h"
#include "data/model/conversation.h"
#include "data/model/model_json.h"
#include "data/model/recall_notice.h"

#include <QJsonArray>
#include <memory>

namespace tessaro {

namespace {

constexpr QStringView kMessageTag = u"[消息]";

QString serverIdText(std::optional<qint64> serverId)
{
    return serverId ? QString::number(*serverId) : QString();
}

} // namespace

MessageRepository::MessageRepository(AppDatabase& db, ChatApi& api, ClearedChatsStore& cleared)
    : db_(db), api_(api), cleared_(cleared)
{}

QList<Message> MessageRepository::dropCleared(QList<Message> messages) const
{
    QList<Message> kept;
    kept.reserve(messages.size());
    for (Message& message : messages) {
        const QString& conversationId = message.conversationId;
        if (cleared_.hides(conversationId, message.msgId.value_or(QString())) ||
            cleared_.hides(conversationId, serverIdText(message.serverId)))
            continue;
        kept.append(std::move(message));
    }
    return kept;
}

QCoro::Task<MessagePage> MessageRepository::loadPage(QString conversationId, qint64 isGroup,
                                                     int page, std::optional<QString> lastId,
                                                     std::optional<SessionStamp> session,
                                                     std::optional<qint64> joinsAt)
{
    QList<QJsonObject> maps =
        co_await fetchPage(conversationId, isGroup, page, std::move(lastId), session);
    co_return co_await storePage(std::move(conversationId), std::move(maps), joinsAt);
}

QCoro::Task<QList<QJsonObject>> MessageRepository::fetchPage(QString conversationId,
                                                             qint64 isGroup, int page,
                                                             std::optional<QString> lastId,
                                                             std::optional<SessionStamp> session)
{
    co_return co_await api_.getMessageList(
        QJsonObject{
            {QStringLiteral("is_group"), isGroup},
            {QStringLiteral("toContactId"), conversationId},
            {QStringLiteral("last_id"), lastId.value_or(QString())},
            {QStringLiteral("page"), page},
            {QStringLiteral("limit"), pageSize},
        },
        session);
}

QCoro::Task<MessagePage> MessageRepository::storePage(QString conversationId,
                                                      QList<QJsonObject> maps,
                                                      std::optional<qint64> joinsAt)
{
    // Messages the chat already reported read up to are read on the server
    // too, however late they reach the store.
    const qint64 readTo = reportedReadTo(conversationId);
    QList<Message> messages;
    messages.reserve(maps.size());
    for (const QJsonObject& map : maps) {
        Message message = Message::fromServerJson(map, conversationId);
        if (message.serverId && *message.serverId <= readTo)
            message.isRead = 1;
        messages.append(std::move(message));
    }
    // The hole is judged by what the server sent, cleared messages
    // included: they hold their places in its order.
    auto hole = std::make_shared<std::optional<MessageHole>>();
    std::function<void(SqlConnection&)> holeStep;
    if (joinsAt)
        holeStep = [hole, conversationId, olderServerId = *joinsAt, messages,
                    full = maps.size() >= pageSize](SqlConnection& c) {
            *hole = MessageHoles::afterPage(c, conversationId, olderServerId, messages, full);
        };
    const QList<Message> kept = dropCleared(std::move(messages));
    const MessageUpsertResult written =
        co_await MessageDao::upsertMessages(db_, kept, {}, std::move(holeStep));
    if (pageListener_) {
        // Those stored read are no news to count.
        QList<Message> news;
        for (const Message& message : written.added) {
            if (!message.serverId || *message.serverId > readTo)
                news.append(message);
        }
        if (!news.isEmpty())
            pageListener_(news);
    }
    co_return MessagePage{kept.size() >= pageSize,
                          int(kept.size() - written.added.size() - written.skipped.size()),
                          std::move(*hole)};
}

QCoro::Task<MessagePage> MessageRepository::fillHole(MessageHole hole, qint64 isGroup)
{
    // The page right below the edge: by its id alone, whatever came since. A
    // server that no longer knows that message (deleted there) answers
    // nothing: the page below the next row stored above it is asked for
    // instead. The hole goes only when a page reaches the rows under it or no
    // row is left to ask below.
    const QString& id = hole.conversationId;
    QString lastId = hole.newerLastId;
    qint64 sendTime = hole.newerSendTime;
    qint64 serverId = hole.newerServerId;
    for (;;) {
        QList<QJsonObject> maps = co_await fetchPage(id, isGroup, 1, lastId);
        if (!maps.isEmpty())
            co_return co_await storePage(id, std::move(maps), hole.olderServerId);
        const std::optional<Message> next =
            co_await db_.run([id, sendTime, serverId, older = hole.olderServerId](SqlConnection& c) {
                std::optional<Message> above = MessageHoles::storedAbove(c, id, sendTime, serverId);
                if (!above)
                    MessageHoles::close(c, id, older);
                return above;
            });
        if (!next)
            co_return MessagePage{};
        lastId = MessageHoles::lastIdOf(*next);
        sendTime = next->sendTime;
        serverId = *next->serverId;
    }
}

QCoro::Task<MessagePage> MessageRepository::refreshNewest(QString conversationId, qint64 isGroup)
{
    // The newest page records the hole it leaves above the newest message
    // stored before it, or closes it, as a catch-up's page does: it never
    // lands right on top of older rows across messages it did not reach.
    const std::optional<qint64> joinsAt =
        (co_await newestStored({conversationId})).value(conversationId).serverId;
    co_return co_await loadPage(std::move(conversationId), isGroup, 1, std::nullopt, std::nullopt,
                                joinsAt);
}

QCoro::Task<> MessageRepository::expectNewer(QString conversationId, qint64 olderServerId)
{
    co_await db_.run([conversationId = std::move(conversationId), olderServerId](SqlConnection& c) {
        MessageHoles::expect(c, conversationId, olderServerId);
    });
}

SqlWatch<std::optional<MessageHole>>
MessageRepository::watchHole(const QString& conversationId,
                             std::function<void(const std::optional<MessageHole>&)> onChange)
{
    return db_.watch<std::optional<MessageHole>>(
        SqlQuery{MessageHoles::nearestSql(), {conversationId}, {QStringLiteral("db_message_holes")}},
        &MessageHoles::firstOf, std::move(onChange));
}

qint64 MessageRepository::reportedReadTo(const QString& conversationId) const
{
    const auto mark = readTo_.constFind(conversationId);
    return mark != readTo_.cend() && mark->generation == api_.sessionStamp().generation
               ? mark->serverId
               : 0;
}

QCoro::Task<QHash<QString, StoredNewest>>
MessageRepository::newestStored(QStringList conversationIds)
{
    co_return co_await db_.run([ids = jsonIdList(conversationIds)](SqlConnection& c) {
        // The ids travel as one JSON parameter: a list may hold more than a
        // statement may have parameters. Only rows the server confirmed: an
        // unsent row's time is the local clock's. Each of the two is one
        // seek from the conversation's newest end (the highest id in
        // idx_messages_server_id, the newest confirmed row in send time),
        // however long its history: a walk over every row made a long chat's
        // opening slower than a short one's.
        static const QString sql = QStringLiteral(
            "SELECT ids.value AS conversation_id, (SELECT MAX(server_id) FROM db_messages "
            "WHERE conversation_id = ids.value) AS server_id, (SELECT send_time FROM "
            "db_messages WHERE conversation_id = ids.value AND server_id IS NOT NULL "
            "ORDER BY send_time DESC LIMIT 1) AS send_time FROM json_each(?) AS ids");
        QHash<QString, StoredNewest> newest;
        for (const SqlRow& row : c.select(sql, {ids})) {
            if (row.isNull(QStringLiteral("server_id")))
                continue; // nothing confirmed stored
            StoredNewest top;
            top.serverId = row.int64(QStringLiteral("server_id"));
            top.sendTime = row.int64(QStringLiteral("send_time"));
            newest.insert(row.text(QStringLiteral("conversation_id")), top);
        }
        return newest;
    });
}

SqlWatch<QList<Message>>
MessageRepository::watch(const QString& conversationId, int limit,
                         std::function<void(const QList<Message>&)> onChange)
{
    return MessageDao::watchConversation(db_, conversationId, limit, std::move(onChange));
}

SqlWatch<MessageWindowStep>
MessageRepository::followWindow(std::shared_ptr<MessageWindow> window,
                                std::function<void(const MessageWindowStep&)> onChange)
{
    return MessageWindow::follow(db_, std::move(window), std::move(onChange));
}

QCoro::Task<MessageDao::NewestEdge>
MessageRepository::windowEdge(std::shared_ptr<const MessageWindow> window)
{
    co_return co_await db_.run(
        [window = std::move(window)](SqlConnection& c) { return window->edge(c); });
}

QCoro::Task<QList<Message>> MessageRepository::cached(QString conversationId, int limit)
{
    co_return co_await MessageDao::messagesFor(db_, conversationId, limit);
}

QCoro::Task<> MessageRepository::deleteFor(QString conversationId)
{
    co_await MessageDao::deleteMessages(db_, conversationId);
}

QJsonObject MessageRepository::serverIdentity(const std::optional<Message>& row,
                                              const QString& messageId,
                                              std::optional<qint64> serverId)
{
    QJsonObject identity;
    if (serverId)
        identity.insert(QStringLiteral("id"), *serverId);
    else if (row && row->clientId && !row->clientId->isEmpty())
        identity.insert(QStringLiteral("id"), *row->clientId);
    if (!messageId.isEmpty())
        identity.insert(QStringLiteral("msg_id"), messageId);
    return identity;
}

QCoro::Task<> MessageRepository::deleteMessage(QString conversationId, QString messageId,
                                               std::optional<qint64> serverId)
{
    // A relogin during the look-up must not see the request go out without a token.
    const SessionStamp session = api_.sessionStamp();
    const std::optional<Message> row =
        co_await MessageDao::findMessage(db_, conversationId, MessageIds{serverId, messageId, {}});
    const QJsonObject identity = serverIdentity(row, messageId, serverId);
    if (identity.isEmpty()) {
        logEvent(kMessageTag, u"删除：这条既没有服务端 id 也没有 msg_id，跳过");
        co_return;
    }
    try {
        co_await api_.delMessage(identity, session);
    } catch (const ApiException& e) {
        logEvent(kMessageTag, QStringLiteral("删除失败：") + e.message());
        throw;
    }
    if (row && row->localId)
        co_await MessageDao::deleteMessage(db_, *row->localId);
}

QCoro::Task<bool> MessageRepository::undo(QString conversationId, QString messageId,
                                          std::optional<qint64> serverId)
{
    const SessionStamp session = api_.sessionStamp();
    const std::optional<Message> row =
        co_await MessageDao::findMessage(db_, conversationId, MessageIds{serverId, messageId, {}});
    const QJsonObject identity = serverIdentity(row, messageId, serverId);
    if (identity.isEmpty()) {
        logEvent(kMessageTag, u"撤回：这条既没有服务端 id 也没有 msg_id，跳过");
        co_return false;
    }
    try {
        co_await api_.undoMessage(identity, session);
    } catch (const ApiException& e) {
        logEvent(kMessageTag, QStringLiteral("撤回失败：") + e.message());
        co_return false;
    }
    if (row && row->localId)
        co_await markRecalled(*row, std::nullopt);
    co_return true;
}

QCoro::Task<> MessageRepository::forward(QString messageId, QStringList targetIds)
{
    co_await api_.forwardMessage(QJsonObject{
        {QStringLiteral("user_ids"), QJsonArray::fromStringList(targetIds)},
        {QStringLiteral("msg_id"), messageId},
    });
}

SessionStamp MessageRepository::sessionStamp() const
{
    return api_.sessionStamp();
}

QCoro::Task<> MessageRepository::reportRead(QString conversationId, QString senderId,
                                            qint64 isGroup, std::optional<SessionStamp> session)
{
    // The server marks read what it holds when the report comes: at least
    // every message stored now.
    const quint64 generation = session ? session->generation : api_.sessionStamp().generation;
    const std::optional<qint64> newest =
        (co_await newestStored({conversationId})).value(conversationId).serverId;
    try {
        co_await api_.setMsgIsRead(
            QJsonObject{
                {QStringLiteral("toContactId"), conversationId},
                {QStringLiteral("is_group"), isGroup},
                {QStringLiteral("fromUser"), senderId},
                {QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("fromUser"), senderId}}}},
            },
            session);
        if (newest && *newest > reportedReadTo(conversationId))
            readTo_.insert(conversationId, ReadMark{generation, *newest});
    } catch (const ApiException& e) {
        logEvent(kMessageTag, QStringLiteral("已读上报失败：") + e.message());
    }
}

QCoro::Task<QStringList> MessageRepository::unreadSenders(QString conversationId, QString myUserId)
{
    co_return co_await MessageDao::unreadSenders(db_, conversationId, myUserId);
}

QCoro::Task<QList<Message>> MessageRepository::mentioning(QString conversationId, QString myUserId)
{
    co_return co_await MessageDao::messagesMentioning(db_, conversationId, myUserId);
}

QCoro::Task<bool> MessageRepository::has(QString conversationId, QString messageId,
                                         std::optional<qint64> serverId)
{
    co_return co_await MessageDao::hasMessage(db_, conversationId, messageId, serverId);
}

QCoro::Task<bool> MessageRepository::saveOne(Message message,
                                             std::function<void(SqlConnection&)> whenAdded)
{
    if (reportedRead(message))
        message.isRead = 1;
    const QList<Message> kept = dropCleared({std::move(message)});
    if (kept.isEmpty())
        co_return false;
    // The first message above a hole whose pass failed before its first page
    // becomes the hole's newer edge: it does not stand right on top of the
    // older rows across what was missed.
    const MessageUpsertResult written = co_await MessageDao::upsertMessages(
        db_, kept, std::move(whenAdded),
        [message = kept.first()](SqlConnection& c) { MessageHoles::afterNewer(c, message); });
    co_return !written.added.isEmpty();
}

bool MessageRepository::reportedRead(const Message& message) const
{
    return message.serverId && *message.serverId <= reportedReadTo(message.conversationId);
}

QCoro::Task<> MessageRepository::applyUndo(std::optional<QString> content, QString conversationId,
                                           QString messageId, std::optional<qint64> serverId)
{
    std::optional<Message> row =
        co_await MessageDao::findMessage(db_, conversationId, MessageIds{serverId, messageId, {}});
    // One's own message has its msg_id from the server's echo before the
    // send's answer gives it the server's id: a recall arriving in between
    // finds the row by the msg_id.
    if ((!row || !row->localId) && serverId && !messageId.isEmpty())
        row = co_await MessageDao::findMessage(db_, conversationId,
                                               MessageIds{std::nullopt, messageId, {}});
    if (!row || !row->localId) {
        logEvent(kMessageTag, QStringLiteral("撤回了一条本地没有的消息（") + serverIdText(serverId) +
                           QStringLiteral(" / ") + messageId + QStringLiteral("）"));
        co_return;
    }
    co_await markRecalled(*row, content);
}

QCoro::Task<> MessageRepository::markRecalled(Message row, std::optional<QString> notice)
{
    DbMessagesCompanion changes;
    changes.isUndo = qint64(1);
    if (notice) {
        changes.content = *notice;
        QJsonObject extra = row.extra;
        extra.insert(kRecallNoticeKey, *notice);
        changes.extra = jsonText(extra);
    }
    // The flag and the preview in one transaction: a message arriving in
    // between is never hidden behind the recall line.
    co_await db_.transaction([row = std::move(row), notice = std::move(notice),
                              changes = std::move(changes)](SqlConnection& c) {
        c.update(changes, QStringLiteral("local_id"), *row.localId);
        // The recalled words leave the list at once when they are its
        // preview: the preview shows these words and nothing stored came
        // after them. Not by the preview's time: one's own message keeps the
        // time it was sent with there, while its row took the server's.
        c.execute(recallPreviewSql(),
                  {notice.value_or(QString()), Conversation::recalledLastType, row.conversationId,
                   row.type, row.content, row.conversationId, *row.localId, row.sendTime});
    });
}

const QString& MessageRepository::recallPreviewSql()
{
    static const QString sql = QStringLiteral(
        "UPDATE db_conversations SET last_content = ?, last_type = ? WHERE id = ? AND "
        "last_type = ? AND last_content = ? AND NOT EXISTS (SELECT 1 FROM db_messages WHERE "
        "conversation_id = ? AND local_id != ? AND send_time > ?)");
    return sql;
}

const Provider<MessageRepository> messageRepositoryProvider{
    QStringLiteral("messageRepository"), [](WindowContainer& c) {
        return std::make_unique<MessageRepository>(c.read(appDatabaseProvider),
                                                   c.read(chatApiProvider),
                                                   c.read(clearedChatsStoreProvider));
    }};

} // namespace tessaro
