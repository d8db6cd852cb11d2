#pragma once

#include "core/net/session_stamp.h"
#include "core/platform/provider.h"
#include "data/db/app_database.h"
#include "data/db/message_holes.h"
#include "data/db/message_dao.h"
#include "data/db/message_window.h"
#include "data/db/sql_watch.h"
#include "data/model/message.h"
#include "data/model/message_list_change.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class ChatApi;
class ClearedChatsStore;

// The result of fetching one page of a conversation's history.
struct MessagePage {
    // At least a whole page was kept after the cleared messages were
    // dropped: an older page may exist.
    bool hasMore = false;
    // Messages of the page that were stored already (merged into their row
    // rather than added): the page reached history the client holds.
    int alreadyStored = 0;
    // For a page fetched towards stored history (see loadPage's joinsAt):
    // the hole it left above that history, none once it reached it or the
    // server's end.
    std::optional<MessageHole> hole;

    bool operator==(const MessagePage&) const = default;
};

// The newest stored messages of a conversation that the server confirmed
// (they have a server id), as far as the list rule of the chat sync needs it.
struct StoredNewest {
    // The highest server id stored.
    std::optional<qint64> serverId;
    // The latest send time among them.
    qint64 sendTime = 0;
};

// Stored messages outside the sending pipeline: pages of history from the
// server into the store, the chat screen's local reads, recall, delete and
// forward on the server mirrored locally, read reports, and the recalls and
// messages the server pushes.
//
// Messages the user cleared from a conversation (ClearedChatsStore) are never
// written back, so a later page or push does not bring them back.
//
// Server failures of loadPage, refreshNewest, deleteMessage and forward reach
// the caller after the client's toast; undo turns them into false and
// reportRead only logs. Local reads and writes throw only on database errors.
class MessageRepository {
public:
    static constexpr int pageSize = 20;

    MessageRepository(AppDatabase& db, ChatApi& api, ClearedChatsStore& cleared);

    // Fetches one page of the history (lastId: the msg_id of the oldest
    // message held, for an older page) and stores it in one transaction.
    // Every message of the page belongs to the requested conversation.
    // With a session: not asked once that session has ended. joinsAt: the
    // server id of the newest message stored before a paging back from
    // newer messages began; the same transaction records the hole the page
    // leaves above it, or drops it (MessageHoles::afterPage).
    QCoro::Task<MessagePage> loadPage(QString conversationId, qint64 isGroup, int page,
                                      std::optional<QString> lastId = std::nullopt,
                                      std::optional<SessionStamp> session = std::nullopt,
                                      std::optional<qint64> joinsAt = std::nullopt);
    // The newest page, towards the newest message stored before it (see
    // loadPage's joinsAt).
    QCoro::Task<MessagePage> refreshNewest(QString conversationId, qint64 isGroup);
    // The page just older than the hole's newer edge, stored as loadPage
    // stores a page towards the stored history under the hole. An empty
    // answer (the server no longer knows the edge) asks below the next row
    // stored above it; with none left the hole is forgotten.
    QCoro::Task<MessagePage> fillHole(MessageHole hole, qint64 isGroup);
    // Records a pending hole above that stored message before a paging
    // towards it begins (MessageHoles::expect).
    QCoro::Task<> expectNewer(QString conversationId, qint64 olderServerId);
    // The conversation's nearest hole with a known newer edge, live.
    [[nodiscard]] SqlWatch<std::optional<MessageHole>>
    watchHole(const QString& conversationId,
              std::function<void(const std::optional<MessageHole>&)> onChange);

    // Told, after every page write, the messages the page added (stored
    // form): whoever counts new messages (the chat sync) counts these too,
    // however the page was asked for (the catch-up, the chat's own refresh
    // or paging).
    using PageListener = std::function<void(const QList<Message>& added)>;
    void setPageListener(PageListener listener) { pageListener_ = std::move(listener); }

    // Per conversation of the list that has confirmed stored messages.
    [[nodiscard]] QCoro::Task<QHash<QString, StoredNewest>>
    newestStored(QStringList conversationIds);

    // The newest `limit` stored messages, oldest first, live.
    [[nodiscard]] SqlWatch<QList<Message>>
    watch(const QString& conversationId, int limit,
          std::function<void(const QList<Message>&)> onChange = {});
    // The chat's list kept by window on the store's worker (see
    // MessageWindow), each step delivered as it comes; the first brings the
    // whole list.
    [[nodiscard]] SqlWatch<MessageWindowStep>
    followWindow(std::shared_ptr<MessageWindow> window,
                 std::function<void(const MessageWindowStep&)> onChange);
    // The edge of that list, one beyond its limit (MessageWindow::edge).
    [[nodiscard]] QCoro::Task<MessageDao::NewestEdge>
    windowEdge(std::shared_ptr<const MessageWindow> window);
    [[nodiscard]] QCoro::Task<QList<Message>> cached(QString conversationId, int limit);
    // Every stored message of the conversation.
    QCoro::Task<> deleteFor(QString conversationId);

    // Deletes the message on the server, then its row. A message known by
    // neither a server id nor a msg_id (nor a client id of its row) is left
    // alone on both sides. Delete and recall ask the server for the session
    // they began in: once it ended, nothing is sent.
    QCoro::Task<> deleteMessage(QString conversationId, QString messageId,
                                std::optional<qint64> serverId);
    // Recalls the message on the server, then flags its row (the content
    // stays). False when the server refused or the message cannot be named.
    QCoro::Task<bool> undo(QString conversationId, QString messageId,
                           std::optional<qint64> serverId);
    QCoro::Task<> forward(QString messageId, QStringList targetIds);
    // Tells the server the sender's messages were read; never fails. With a
    // session (work that marked the store read first): not sent once that
    // session has ended. Once the server took it, a message of the
    // conversation stored later that is not newer than the newest stored now
    // is stored read (the server counts it read) and is no news to count.
    QCoro::Task<> reportRead(QString conversationId, QString senderId, qint64 isGroup,
                             std::optional<SessionStamp> session = std::nullopt);
    // The message is one the chat reported read before it was stored.
    [[nodiscard]] bool reportedRead(const Message& message) const;
    // The session of this moment, for work that writes the store before it posts.
    [[nodiscard]] SessionStamp sessionStamp() const;

    [[nodiscard]] QCoro::Task<QStringList> unreadSenders(QString conversationId, QString myUserId);
    [[nodiscard]] QCoro::Task<QList<Message>> mentioning(QString conversationId, QString myUserId);
    [[nodiscard]] QCoro::Task<bool> has(QString conversationId, QString messageId,
                                        std::optional<qint64> serverId);

    // Stores a pushed message unless the user cleared it. True only when it
    // made a new row: decided by the write itself, so the same message
    // arriving twice is new once.
    // whenAdded, when given, runs on the store's worker in the same
    // transaction once the message made a new row (the writes that follow
    // from a new message, committed with it); it must not throw.
    QCoro::Task<bool> saveOne(Message message, std::function<void(SqlConnection&)> whenAdded = {});
    // A recall made elsewhere: flags the row and, when the server sent one,
    // replaces its content. Like undo, it turns the conversation's preview
    // into the recall line when the recalled message is its last one.
    QCoro::Task<> applyUndo(std::optional<QString> content, QString conversationId,
                            QString messageId, std::optional<qint64> serverId);

    // The statement that turns a conversation's preview into the recall
    // line when its last message is the recalled one.
    [[nodiscard]] static const QString& recallPreviewSql();

private:
    QCoro::Task<QList<QJsonObject>> fetchPage(QString conversationId, qint64 isGroup,
                                              int page, std::optional<QString> lastId,
                                              std::optional<SessionStamp> session = std::nullopt);
    QCoro::Task<MessagePage> storePage(QString conversationId, QList<QJsonObject> maps,
                                       std::optional<qint64> joinsAt);
    // The server id the conversation was reported read up to in this session.
    [[nodiscard]] qint64 reportedReadTo(const QString& conversationId) const;
    QCoro::Task<> markRecalled(Message row, std::optional<QString> notice);
    [[nodiscard]] QList<Message> dropCleared(QList<Message> messages) const;
    [[nodiscard]] static QJsonObject serverIdentity(const std::optional<Message>& row,
                                                    const QString& messageId,
                                                    std::optional<qint64> serverId);

    AppDatabase& db_;
    ChatApi& api_;
    ClearedChatsStore& cleared_;
    PageListener pageListener_;
    struct ReadMark {
        quint64 generation = 0;
        qint64 serverId = 0;
    };
    // Conversation id -> the newest message stored when it was last reported
    // read, and in which session.
    QHash<QString, ReadMark> readTo_;
};

extern const Provider<MessageRepository> messageRepositoryProvider;

} // namespace tessaro
