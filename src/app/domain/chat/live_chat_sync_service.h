#pragma once

#include "core/util/serial_turns.h"
#include "core/ws/ws_status.h"
#include "data/model/conversation.h"
#include "data/model/message.h"
#include "domain/chat/chat_sync_service.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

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
// with the next one's. Whether a message is new is decided by the write that
// stores it: the same message counts unread and is announced once, however
// often it arrives.
//
// The catch-up writes the server's conversation list, whose counts already
// include every message sent up to each conversation's last message time.
// The sync remembers those times (from the server's list only, never from the
// user's own sends): a message new to the store but sent at or before its
// conversation's time was counted by that list, so it is stored without
// touching the conversation or being announced. The list is fetched and
// written in a frame's turn, so a frame never lands between the two.
class LiveChatSyncService final : public QObject, public ChatSyncService {
public:
    // A conversation behind the server's list is paged back at most this far
    // during a catch-up; the chat's own paging fetches the rest.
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

    // The missed-message pass; a call while one runs returns at once.
    QCoro::Task<> syncMissedMessages();

    [[nodiscard]] bool isCatchingUp() const { return catchingUp_; }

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
    QCoro::Task<> catchUpConversation(Conversation conversation);
    QCoro::Task<> syncConversationList();
    // True when the latest list the catch-up wrote already counted the message.
    [[nodiscard]] bool listed(const Message& message) const;

    Parts parts_;
    SerialTurns turns_;
    bool started_ = false;
    WsStatus lastStatus_ = WsStatus::idle;
    bool catchingUp_ = false;
    // Conversation id -> the last message time of the server's list that the
    // catch-up wrote last.
    QHash<QString, qint64> listedUpTo_;
};

} // namespace tessaro
