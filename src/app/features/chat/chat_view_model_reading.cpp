// The chat on screen counts nothing unread: its entry marks it read, and
// what arrives or is counted while it shows is read and reported.
#include "features/chat/chat_view_model.h"

#include "core/net/api_exception.h"
#include "core/platform/window_context.h"
#include "core/store/manual_unread_notifier.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <utility>

namespace tessaro {

namespace {

qint64 highestLocalId(const QList<Message>& messages)
{
    qint64 highest = 0;
    for (const Message& message : messages)
        highest = std::max(highest, message.localId.value_or(0));
    return highest;
}

// Whom the report of a chat counted unread with every stored message read
// names: the sender of the newest message someone else sent (the server's
// count came from it or from older ones). Nothing when every message is the
// user's own.
std::optional<QString> newestOtherSender(const QList<Message>& messagesOldestFirst,
                                         const QString& userId)
{
    const auto other =
        std::find_if(messagesOldestFirst.crbegin(), messagesOldestFirst.crend(),
                     [&userId](const Message& m) { return !m.isMine(userId); });
    if (other == messagesOldestFirst.crend())
        return std::nullopt;
    return other->fromUserId;
}

} // namespace

QCoro::Task<> ChatViewModel::enter()
{
    if (entered_ || !services_.messages)
        co_return;
    entered_ = true;
    const OwnerGuard guard(this);
    const QString id = query_.conversationId;
    const QString uid = userId();
    const std::optional<Conversation> conversation =
        co_await guard(services_.conversations->find(id));
    if (!conversation)
        co_return;
    entryUnread_ = conversation->unread;
    draft_ = conversation->draft;
    emit changed();

    QList<Message> cached = co_await guard(services_.messages->cached(id, query_.limit));
    if (cached.isEmpty()) {
        co_await loadHistory();
        scrollLoads_ = true;
        // What the first page brought has been read on entry: it is not news.
        cached = co_await guard(services_.messages->cached(id, query_.limit));
    } else {
        scrollLoads_ = true;
        try {
            const MessagePage newest =
                co_await guard(services_.messages->refreshNewest(id, conversation->isGroup));
            // The server's newest page is short: it holds nothing older, and
            // the oldest message stored is the chat's first, whose time label
            // shows without waiting for a scroll to ask again.
            if (!newest.hasMore)
                endHistory();
        } catch (const ApiException& e) {
            logEvent(chatTag, QStringLiteral("补最新消息失败：") + e.message());
        }
    }

    QStringList senders = co_await guard(services_.messages->unreadSenders(id, uid));
    if (senders.isEmpty() && entryUnread_ > 0) {
        // Counted unread with every stored message read (the count came from
        // the server): reported as the open chat reports it, or the count
        // comes back with the server's next list.
        const QList<Message> shown = co_await guard(services_.messages->cached(id, query_.limit));
        if (const std::optional<QString> sender = newestOtherSender(shown, uid))
            senders.append(*sender);
    }
    if (entryUnread_ > 0 || !senders.isEmpty()) {
        // The reports belong to the session of the marking: one that ends
        // while the store is written sends none of them without a token.
        const SessionStamp session = services_.messages->sessionStamp();
        co_await guard(services_.conversations->markReadLocally(id));
        co_await guard(services_.manualUnread->clear(id));
        for (const QString& sender : senders)
            co_await guard(
                services_.messages->reportRead(id, sender, conversation->isGroup, session));
    }
    if (!cached.isEmpty())
        lastSeenServerId_ = cached.last().serverId.value_or(0);
    lastSeenLocalId_ = highestLocalId(cached);
    ready_ = true;
    emit changed();
    // A count that came while the entry ran (a list the server sent
    // meanwhile) is read now: nothing else may come to show it again.
    keepRead();
}

void ChatViewModel::onIncoming(const QList<Message>& messages, bool away)
{
    if (messages.isEmpty() || !ready_)
        return;
    const Message& newest = messages.constLast();
    const QString uid = userId();
    const qint64 mark = lastSeenServerId_;
    const qint64 rowMark = lastSeenLocalId_;
    // The pill counts what came after the newest message the page handled:
    // new by the server's order; a message without a server id by its row.
    const auto arrived = [&uid, mark, rowMark](const Message& m) {
        return m.serverId ? *m.serverId > mark
                          : !m.isMine(uid) && m.localId.value_or(0) > rowMark;
    };
    if (!newest.isMine(uid) && arrived(newest)) {
        const int count = int(std::count_if(messages.cbegin(), messages.cend(), arrived));
        if (newest.serverId)
            lastSeenServerId_ = *newest.serverId;
        if (away) {
            newMessageCount_ += count;
            emit changed();
        }
    }
    // The reading goes by what was stored since the page last marked the
    // chat read: others' unread rows are newer rows than it saw, whoever's
    // message is newest and wherever the server's order puts them (a late
    // frame lands below a page of newer ones).
    lastSeenLocalId_ = std::max(rowMark, highestLocalId(messages));
    const bool unreadCame =
        std::any_of(messages.cbegin(), messages.cend(), [&uid, rowMark](const Message& m) {
            return m.localId.value_or(0) > rowMark && m.isRead == 0 && !m.isMine(uid);
        });
    if (unreadCame && !leavingWindow())
        readChat(true);
}

void ChatViewModel::keepRead()
{
    // A chat on screen counts nothing unread. A count that shows up while
    // the page is ready is read at once and reported, as entering does:
    // the sync counting a message the page has already shown, a catch-up
    // taking the server's count. A conversation marked unread by hand keeps
    // its count.
    if (!ready_ || !conversation_ || conversation_->unread <= 0 || leavingWindow())
        return;
    if (services_.manualUnread && services_.manualUnread->contains(query_.conversationId))
        return;
    readChat(false);
}

void ChatViewModel::readChat(bool arrival)
{
    // A new message clears the mark of a chat marked unread by hand.
    clearManualMark_ = clearManualMark_ || arrival;
    // One reading at a time; what comes meanwhile is read by one more round
    // (a burst of messages costs a few rounds, not one each).
    if (reading_) {
        readAgain_ = true;
        return;
    }
    spawn(readChatNow(), QStringLiteral("chat.read"));
}

QCoro::Task<> ChatViewModel::readChatNow()
{
    const OwnerGuard guard(this);
    reading_ = true;
    struct Done {
        QPointer<ChatViewModel> self;
        ~Done()
        {
            if (self)
                self->reading_ = false;
        }
    } done{this};
    const QString id = query_.conversationId;
    do {
        readAgain_ = false;
        const bool clearMark = std::exchange(clearManualMark_, false);
        const QString uid = userId();
        // The reports belong to the session of the marking.
        const SessionStamp session = services_.messages->sessionStamp();
        QStringList senders = co_await guard(services_.messages->unreadSenders(id, uid));
        const qint64 isGroup = conversation_ ? conversation_->isGroup : 0;
        if (senders.isEmpty() && conversation_ && conversation_->unread > 0) {
            // Counted unread with every stored message read (a catch-up took
            // the server's count).
            if (const std::optional<QString> sender = newestOtherSender(list_.messages(), uid))
                senders.append(*sender);
        }
        co_await guard(services_.conversations->markReadLocally(id));
        if (clearMark)
            co_await guard(services_.manualUnread->clear(id));
        for (const QString& sender : std::as_const(senders))
            co_await guard(services_.messages->reportRead(id, sender, isGroup, session));
    } while (readAgain_);
}

bool ChatViewModel::leavingWindow() const
{
    // A page leaving its window (popped, or its window closing) loses its
    // layout width on the way, and its list shrinks to nothing.
    return hadContext_ && (!context_ || !context_->window());
}

} // namespace tessaro
