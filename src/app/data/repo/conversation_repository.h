#pragma once

#include "core/net/session_stamp.h"
#include "core/platform/provider.h"
#include "core/util/clock.h"
#include "data/db/app_database.h"
#include "data/db/conversation_dao.h"
#include "data/db/sql_watch.h"
#include "data/model/contact.h"
#include "data/model/conversation.h"
#include "data/model/message.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace tessaro {

class ChatApi;
class ClearedChatsStore;
class ConversationListModel;
class ConversationTotals;
class VisibleConversations;

// The conversation list: the rows of db_conversations that the list screen,
// the chat screen and the unread badges watch.
//
// What the user changes is written locally first and only then sent to the
// server, so the screen reacts at once and a refusal never undoes it; the
// server's own toast has been shown by then, and the failure is only logged.
// The server's full list (catch-up) replaces pin, mute and the counts again.
// Every list this returns is in list order: pinned first, newest first.
//
// Local writes are awaited before any server call, so a failing database
// skips it; the call belongs to the session the operation began in, and is
// not sent once that session has ended. Database errors reach the caller; so does a failure of
// syncFromServer.
class ConversationRepository {
public:
    // Values of a frame that changed a conversation elsewhere; only the
    // given ones are written.
    struct ServerPatch {
        std::optional<QString> displayName;
        std::optional<qint64> isNotice;
        std::optional<qint64> isTop;
    };

    ConversationRepository(AppDatabase& db, ChatApi& api, ClearedChatsStore& cleared,
                           const Clock& clock);

    // The user's changes: local first, then the server.
    QCoro::Task<> setTop(QString id, qint64 isTop, qint64 isGroup);
    QCoro::Task<> setNotice(QString id, qint64 isNotice, qint64 isGroup);
    // The row and every message of the conversation go, whatever the server
    // says.
    QCoro::Task<> remove(QString id, qint64 isGroup);
    QCoro::Task<> clearAt(QString id);

    // Local only.
    QCoro::Task<> markUnread(QString id);
    // Unread 0 on the row, then every stored message of the conversation read.
    QCoro::Task<> markReadLocally(QString id);
    // After the history was cleared: no preview, nothing unread, no mention.
    QCoro::Task<> clearPreview(QString id);
    QCoro::Task<> saveDraft(QString id, QString text);
    QCoro::Task<> renameLocal(QString id, QString name);
    QCoro::Task<> setOnline(QString id, qint64 online);
    QCoro::Task<> applyServerPatch(QString id, ServerPatch patch);
    // The row and every message of the conversation; nothing is sent.
    QCoro::Task<> removeLocal(QString id);
    // Writes the whole row.
    QCoro::Task<> upsert(Conversation conversation);
    // Every conversation row, then every message row: the store of another
    // user must not show through.
    QCoro::Task<> wipeLocal();

    // Reads.
    [[nodiscard]] QCoro::Task<std::optional<Conversation>> find(QString id);
    // The conversation with that id, or none while it is not stored; follows
    // the whole list and delivers after every change of the table.
    [[nodiscard]] SqlWatch<std::optional<Conversation>>
    watchOne(const QString& id,
             std::function<void(const std::optional<Conversation>&)> onChange = {});
    [[nodiscard]] SqlWatch<QList<Conversation>>
    watch(std::function<void(const QList<Conversation>&)> onChange = {});
    [[nodiscard]] QCoro::Task<QList<Conversation>> all();

    // The stored conversation of the contact, made first when missing; an
    // existing row is returned unchanged.
    QCoro::Task<Conversation> ensureFromContact(Contact contact);
    // Makes the conversation of a contact-info map when it has an id and no
    // row; an existing row is never changed.
    QCoro::Task<> ensureFromContactInfo(QJsonObject map);
    // Replaces the list by the server's (drafts kept, unlisted rows deleted,
    // an empty answer ignored) and returns what the server sent. With a
    // session: not asked once that session has ended.
    QCoro::Task<QList<Conversation>> syncFromServer(std::optional<SessionStamp> session = std::nullopt);
    // The conversation after a message arrived: made when new, otherwise only
    // its last message and counts are written, so a pin, mute, rename or
    // draft made meanwhile stays. None for messages of no conversation or of
    // the system notices.
    QCoro::Task<std::optional<Conversation>> applyIncomingMessage(Message message,
                                                                  QString myUserId);
    // ensureFromContactInfo and applyIncomingMessage as one function for the
    // job that stores the message, so the message and its count are one
    // write of the store. Made on the handle's thread, run on the worker.
    // It counts only when the contact-info map's conversation (when the map
    // names one) already has a row: making one is left to
    // ensureFromContactInfo on the handle's thread, where the list fetches'
    // log hears of it.
    struct IncomingCount {
        bool counted = false;
        std::optional<Conversation> conversation;
        // An error of the count; the message is stored all the same.
        std::exception_ptr error;
    };
    [[nodiscard]] std::function<IncomingCount(SqlConnection&)>
    incomingCounter(Message message, QString myUserId, QJsonObject contactInfo) const;

    // The conversation a contact starts: named and pictured like it,
    // notifications on, nothing in it yet.
    [[nodiscard]] static Conversation fromContact(const Contact& contact);

private:
    // applyIncomingMessage's write, on the worker.
    static Conversation countIncoming(SqlConnection& c, const Message& message,
                                      const QString& myUserId, qint64 updatedAt);
    QCoro::Task<> patch(QString id, DbConversationsCompanion changes);
    [[nodiscard]] Conversation blankClearedPreview(Conversation conversation) const;

    AppDatabase& db_;
    ChatApi& api_;
    ClearedChatsStore& cleared_;
    const Clock& clock_;
    ConversationDao dao_;
};

extern const Provider<ConversationRepository> conversationRepositoryProvider;
// The whole list in list order, following the store.
extern const Provider<ConversationListModel> conversationListProvider;
// That list without the conversations the user hid.
extern const Provider<VisibleConversations> visibleConversationsProvider;
// The badge figures of the visible list.
extern const Provider<ConversationTotals> visibleTotalsProvider;

} // namespace tessaro
