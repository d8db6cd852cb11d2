#pragma once

#include "core/util/serial_turns.h"
#include "core/ws/ws_status.h"
#include "data/model/conversation.h"
#include "data/model/message.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "domain/chat/chat_sync_service.h"
#include "domain/notify/announcement_chain.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <memory>
#include <optional>

namespace tessaro {

class AuthApi;
class CallPeerPresence;
class ContactRepository;
class ConversationRepository;
class HiddenConversationsNotifier;
class MessageNotifier;
class MessageRepository;
class SessionStore;
class WsService;

// The chat synchronisation of a main window: the handler of the chat frames
// of the real-time connection, the catch-up after every connect and sign-in,
// and the binding of groups to the window's client id. It keeps no data of
// its own; every effect goes into the store through the repositories.
//
// Frames (and direct handleIncoming calls) are applied one at a time in the
// order they arrived, so one frame's database round trips never interleave
// with the next one's. A new message's announcement is handed to a chain of
// its own (AnnouncementChain) that keeps their order: no frame waits for a
// sound.
//
// A message counts (unread, mention, preview and order, un-hiding, the
// announcement) exactly once, however it reaches the store: a frame, a page
// of the catch-up or a page the chat asks for itself. The write decides
// whether it is new to the store (a copy merges into its row and counts
// nothing), and a new one counts unless the server's conversation list that
// the catch-up wrote last already counted it. That list is fetched and
// written in a frame's turn; right after, still in the turn, each listed
// conversation gets its mark: the newest stored server id when the store
// holds the list's last message (server ids rise in the server's order, so a
// message with a higher id came after the list, whatever its time), else the
// list's last message time (the store is behind; the catch-up pages it
// next). A frame counts against the marks, or in full for a conversation
// without one; a page's new messages count only against a mark, so history
// of a conversation the list left out never counts. A chat that begins after
// the list gets its mark from its first counted frame: a page's messages
// after that frame count, so a page that stores them before their frames
// arrive does not swallow them.
class LiveChatSyncService final : public QObject, public ChatSyncService {
public:
    // A conversation behind the server's list is paged back at most this far
    // during a catch-up; the hole it leaves is recorded in the store, and the
    // chat's own paging fetches the rest.
    static constexpr int catchUpPageLimit = 10;

    struct Parts {
        WsService& ws;
        ConversationRepository& conversations;
        MessageRepository& messages;
        ContactRepository& contacts;
        AuthApi& auth;
        MessageNotifier& notifier;
        SessionStore& session;
        HiddenConversationsNotifier& hidden;
        std::function<CallPeerPresence&()> calls;
    };

    explicit LiveChatSyncService(Parts parts, QObject* parent = nullptr);

    void start() override;
    QCoro::Task<> catchUp() override;
    QCoro::Task<bool> handleIncoming(WsEvent frame, bool alert = true) override;
    QCoro::Task<> bindGroupClient(QString groupId) override;
    QCoro::Task<> onLoggedOut() override;

    // The missed-message pass; a call while one runs returns at once. Its
    // pages belong to the session given (that of the catch-up it ends), else
    // to the session of the call.
    QCoro::Task<> syncMissedMessages(std::optional<SessionStamp> session = std::nullopt);

    [[nodiscard]] bool isCatchingUp() const { return catchingUp_; }
    // How many missed-message passes have ended: the last step of a
    // catch-up, so whoever waits for one to be over can tell it began.
    [[nodiscard]] int passesEnded() const { return passesEnded_; }
    // How many catch-ups run, each from its list to the end of its pass. A
    // sign-in and a connect start one each; the later one's pass may begin
    // after the earlier one's pass ended, so a pass that ended does not say
    // that no more pages will come.
    [[nodiscard]] int catchUpsRunning() const { return catchUpsRunning_; }

    // Awaited with each pushed message just before it is written, in the
    // frame's turn (so nothing after it is written until it ends). Only tests
    // set it: the kill-and-restart test stops the process here.
    using BeforeWrite = std::function<QCoro::Task<>(const Message&)>;
    void setBeforeWrite(BeforeWrite hook) { beforeWrite_ = std::move(hook); }

private:
    void onStatusChanged(WsStatus status);
    [[nodiscard]] QString myId() const;

    // Runs one frame's handler in its turn.
    QCoro::Task<> applyInTurn(WsEvent frame);
    QCoro::Task<bool> applyIncoming(WsEvent frame, bool alert);
    QCoro::Task<> apply(const WsEvent& frame);
    QCoro::Task<> onOnline(WsEvent frame);
    QCoro::Task<> onSetChatTop(WsEvent frame);
    QCoro::Task<> onSetIsNotice(WsEvent frame);
    QCoro::Task<> onUndo(WsEvent frame);
    QCoro::Task<> onAppendContact(WsEvent frame);
    QCoro::Task<> onAddGroup(WsEvent frame);
    QCoro::Task<> onEditGroupName(WsEvent frame);
    QCoro::Task<> onRemoveGroup(WsEvent frame);
    QCoro::Task<> onRemoveUser(WsEvent frame);
    QCoro::Task<> dropGroup(QString groupId);
    QCoro::Task<> catchUpConversation(Conversation conversation, SessionStamp session);
    QCoro::Task<> syncConversationList(SessionStamp session);
    // True when the latest list the catch-up wrote already counted the message.
    [[nodiscard]] bool listed(const Message& message) const;
    // True when a page's new message counts: after the written list's mark,
    // or, in a chat the list did not hold, after its first counted frame.
    [[nodiscard]] bool pageCounts(const Message& message) const;
    // Counts a message new to the store: the conversation, un-hiding, the
    // announcement when alert is on. written: the conversation's count made
    // in the write that stored the message, when it was.
    QCoro::Task<> count(Message message, QJsonObject contactInfo, bool alert,
                        std::shared_ptr<const ConversationRepository::IncomingCount> written = {});
    // The new messages of a stored page, in a turn of their own.
    QCoro::Task<> countPage(QList<Message> added);

    // What the written list counted of one conversation.
    struct ListMark {
        qint64 lastSendTime = 0;
        std::optional<qint64> serverId;
    };

    Parts parts_;
    SerialTurns turns_;
    // The announcements, out of the frames' turns and in their order.
    AnnouncementChain announcements_;
    bool started_ = false;
    WsStatus lastStatus_ = WsStatus::idle;
    bool catchingUp_ = false;
    int passesEnded_ = 0;
    int catchUpsRunning_ = 0;
    // Conversation id -> its mark from the server's list that the catch-up
    // wrote last.
    QHash<QString, ListMark> listed_;
    // Conversation id -> the server id of the first message a frame counted
    // in a chat that the written list did not hold (it began after the list).
    // A page's new messages after it count there.
    QHash<QString, qint64> liveSince_;
    // Conversation id -> what the store held of it when the list the
    // catch-up wrote last came, until the pass after that list paged it.
    QHash<QString, StoredNewest> storedAtList_;
    BeforeWrite beforeWrite_;
};

} // namespace tessaro
