#pragma once

#include "fake_reply.h"
#include "kept_layer.h"
#include "recorded_request.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tessaro {
class Clock;
}

namespace tessaro::test {

class FakeMessagingServer;
class FakeSessionState;
struct FakeUser;

// The chat side of the fake messaging server, with real state on top of
// FakeSessionState's users and bindings: one-to-one conversations and groups,
// messages with rising server ids, each user's read position per
// conversation, friendships and groups for the address book. It answers the
// conversation list, the paged history, read reports, recalls and the friend
// and group lists on the server's routes (all of them for a signed-in user
// only), and pushes the message and recall frames to the bound connections.
//
// A conversation is seen by a user under the id the client uses: the peer's
// user id for a one-to-one chat, the group id ("group-N") for a group.
//
// The order of messages is the server's: ids rise, over all conversations, in
// the order messages are posted, and the pages, counts and lists follow it.
// That order is what the client relies on to tell whether a message came
// after the conversation list it wrote. Send times are stamped with the
// server's clock unless a post gives one, which stands for a server that
// sends whole seconds or passes on its sender's clock: the client must not
// rely on them for that order.
class FakeChatState final : public QObject, public KeptLayer {
    Q_OBJECT

public:
    static constexpr QStringView contactsPath = u"/enterprise/im/getContacts";
    static constexpr QStringView messageListPath = u"/enterprise/im/getMessageList";
    static constexpr QStringView readPath = u"/enterprise/im/setMsgIsRead";
    static constexpr QStringView readAtPath = u"/enterprise/im/readAtMsg";
    static constexpr QStringView undoPath = u"/enterprise/im/undoMessage";
    static constexpr QStringView friendListPath = u"/enterprise/im/getFriendList";
    static constexpr QStringView groupListPath = u"/enterprise/im/getGroupList";

    static constexpr QStringView groupPrefix = u"group-";
    // The page size when a history request names none, and the most one page holds.
    static constexpr int defaultPageSize = 20;
    static constexpr int maxPageSize = 100;

    struct Message {
        qint64 id = 0;
        QString msgId;
        // The sending client's own id for the message; empty when none was given.
        QString clientId;
        QString fromUserId;
        // The peer's user id for a one-to-one message, the group id for a group message.
        QString toContactId;
        bool isGroup = false;
        QString type;
        QString content;
        qint64 sendTime = 0;
        QJsonObject ext;
        QStringList at;
        bool undone = false;
        // More top-level keys as the sender posted them ("fileName",
        // "fileSize", "file_id", "pid", ...), handed on in every copy.
        QJsonObject sentKeys;
    };

    struct Group {
        QString id;
        QString name;
        QString ownerId;
        QStringList members;
        // More keys of the group's conversation map ("notice", "setting",
        // "avatar"; the avatar goes into the group list and group info too).
        QJsonObject extra;
    };

    // How postMessage stores and delivers one message.
    struct Post {
        QString type = QStringLiteral("text");
        QStringList at;
        QJsonObject ext;
        // See Message::sentKeys.
        QJsonObject sentKeys;
        // Kept as given; a fresh one is made when empty.
        QString msgId;
        QString clientId;
        // The clock's time when absent. Given, as the server sends it: in
        // seconds (below 90000000000) or milliseconds, and in any order with
        // the others.
        std::optional<qint64> sendTime;
        // Off: stored only, as if every recipient's socket was down; deliver() sends it later.
        bool push = true;
        // These connections miss the frame (a socket that was down at the time).
        QList<int> skipConnections;
    };

    FakeChatState(FakeMessagingServer& server, FakeSessionState& session, const Clock& clock,
                  QObject* parent = nullptr);
    ~FakeChatState() override;

    // ---- conversations and contacts
    // A group with the owner among its members; returns its id ("group-N"),
    // or an empty id when the owner or a member is unknown.
    QString addGroup(const QString& name, const QString& ownerId, const QStringList& memberIds);
    [[nodiscard]] std::optional<Group> group(const QString& groupId) const;
    [[nodiscard]] const QList<Group>& groups() const { return groups_; }
    // A member's role in the group list (1 owner, 2 manager, 3 member); by
    // default the owner and everyone else a member.
    using RoleSource = std::function<int(const QString& groupId, const QString& userId)>;
    void setRoleSource(RoleSource source) { roleSource_ = std::move(source); }
    // Whether the member is muted in the group now; by default nobody is.
    using MuteSource = std::function<bool(const QString& groupId, const QString& userId)>;
    void setMuteSource(MuteSource source) { muteSource_ = std::move(source); }
    [[nodiscard]] bool isMuted(const QString& groupId, const QString& userId) const
    {
        return muteSource_ && muteSource_(groupId, userId);
    }
    // The two users list each other as friends.
    bool addFriends(const QString& a, const QString& b);
    // The two users are friends no more (the remarks between them go too).
    void removeFriends(const QString& a, const QString& b);
    // The remark name the owner gave a friend; empty clears it.
    void setNickname(const QString& owner, const QString& friendId, const QString& nickname);
    [[nodiscard]] QString nicknameOf(const QString& owner, const QString& friendId) const;
    // A one-to-one conversation that both users list before any message.
    bool openConversation(const QString& a, const QString& b);

    // ---- messages
    // The id of the next message; later ones count up from it. A server
    // that starts again must not hand out an id its clients already stored.
    void startMessageIdsAt(qint64 first) { nextMessageId_ = first; }
    // Stores a message from `fromUserId` to a peer user id or a group id and
    // pushes "simple" (one-to-one) or "group" to every bound connection of the
    // recipients (never the sender's own). Nothing when the sender is unknown,
    // is not in the group, or writes to an unknown peer or to themself.
    std::optional<Message> postMessage(const QString& fromUserId, const QString& toId,
                                       const QString& content, const Post& post);
    std::optional<Message> postMessage(const QString& fromUserId, const QString& toId,
                                       const QString& content)
    {
        return postMessage(fromUserId, toId, content, Post{});
    }
    // Sends the message's frame now to one connection, bound to a recipient;
    // for frames that come late or again.
    bool deliver(qint64 messageId, int connection);
    // The text of the frame deliver() would send that recipient for the
    // message (empty when the recipient takes no part): for a burst sent
    // later without building each frame while it runs.
    [[nodiscard]] QString frameText(const Message& message, const QString& recipientId) const;
    [[nodiscard]] std::optional<Message> message(qint64 id) const;
    [[nodiscard]] const QList<Message>& messages() const { return messages_; }
    // The message as the server sends it to that user, in pages and frames.
    [[nodiscard]] QJsonObject messageMap(const Message& message, const QString& viewerId) const;

    // Recalls a message as its sender did and sends "undoMessage" to every
    // bound connection of the conversation's members, the sender's included.
    // `replacement`, when given, goes out as the frame's "content".
    bool recall(qint64 messageId, const std::optional<QString>& replacement = std::nullopt);
    // Gives a stored message new words and a new ext, as the server does with
    // a record it keeps up to date; no frame goes out. False when unknown.
    bool rewrite(qint64 messageId, const QString& content, const QJsonObject& ext);
    // The server no longer knows the message (deleted there): no page holds
    // it, and a page asked below it answers nothing. False when unknown.
    bool forget(qint64 messageId);
    // Sends the message as it now stands to every bound connection of its
    // conversation's members, the sender's own included; how many got it.
    int pushToAll(qint64 messageId);

    // ---- read state
    // The user read the conversation up to its newest message, on another device: no frame.
    void markRead(const QString& userId, const QString& conversationId);
    [[nodiscard]] int unread(const QString& userId, const QString& conversationId) const;
    // Unread messages that mention the user.
    [[nodiscard]] int unreadMentions(const QString& userId, const QString& conversationId) const;
    // The user's conversation list as the server answers it: newest last message first.
    [[nodiscard]] QJsonArray conversationList(const QString& userId) const;

    // ---- timing
    // The next request to one of this state's paths is answered from the
    // state at its arrival, but the answer waits for
    // FakeMessagingServer::releaseHeld().
    void holdNextReply(QStringView path);
    // The next request to one of this state's paths is refused with the
    // business code FakeSessionState::refusedCode and `message`; nothing changes.
    void refuseNextReply(QStringView path, const QString& message);

    // ---- list settings
    // Turns the user's conversation list as computed from the messages into
    // the one the server answers (pins, mutes, deleted chats kept by another
    // fixture); none gives the computed list.
    using ListView = std::function<QJsonArray(const QString& userId, QJsonArray list)>;
    void setListView(ListView view) { listView_ = std::move(view); }

    // ---- for fixtures beside this one
    [[nodiscard]] bool areFriends(const QString& a, const QString& b) const;
    // What messageListPath answers: for a fixture that takes the path over
    // and hands plain history requests back.
    [[nodiscard]] FakeReply historyPage(const RecordedRequest& request, const FakeUser& user) const;

    // ---- group administration
    // Replaces the stored group of the same id (name, owner, members); false
    // when there is none.
    bool updateGroup(const Group& group);
    // The group and its messages are gone; false when there was none.
    bool removeGroup(const QString& groupId);

    // ---- kept across restarts: one row per message and per read mark,
    // one for the next message id, one for groups, friendships and remarks
    [[nodiscard]] Rows keptRows() const override;
    [[nodiscard]] std::optional<QByteArray> keptRow(const QString& key) const override;
    [[nodiscard]] std::optional<Restore> readKeptRows(const Rows& rows) override;

private:
    [[nodiscard]] FakeReply contacts(const FakeUser& user) const;
    [[nodiscard]] FakeReply messageList(const RecordedRequest& request, const FakeUser& user) const;
    [[nodiscard]] FakeReply reportRead(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply readAt(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply undo(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply friendList(const FakeUser& user) const;
    [[nodiscard]] FakeReply groupList(const FakeUser& user) const;

    // The key shared by both sides of one conversation; empty when the user
    // may not see a conversation of that id.
    [[nodiscard]] QString conversationKey(const QString& userId,
                                          const QString& conversationId) const;
    [[nodiscard]] QString keyOf(const Message& message) const;
    // Who takes part in the conversation of that key.
    [[nodiscard]] QStringList participants(const QString& key) const;
    [[nodiscard]] QList<const Message*> messagesOf(const QString& key) const;
    // The conversation's newest message, or null.
    [[nodiscard]] const Message* lastOf(const QString& key) const;
    // Of the conversation's messages newer than readTo, how many counts takes.
    [[nodiscard]] int countNewerThan(const QString& key, qint64 readTo,
                                     const std::function<bool(const Message&)>& counts) const;
    [[nodiscard]] QJsonObject conversationMap(const QString& userId, const QString& key) const;
    [[nodiscard]] QJsonObject contactInfo(const QString& viewerId, const Message& message) const;
    [[nodiscard]] bool isRead(const QString& userId, const Message& message) const;
    int pushMessage(const Message& message, const QList<int>& skip);
    // The stored message of that id, found by the rising order of ids.
    [[nodiscard]] const Message* findMessage(qint64 id) const;
    // Names the rows that a change touched.
    void keptMetaChanged() const;
    void keptMessageChanged(qint64 id) const;
    void keptReadChanged(const QString& mark) const;
    // A new message: its row, the next id and the sender's read mark.
    void keptPosted(qint64 id, const QString& senderMark) const;

    FakeMessagingServer& server_;
    FakeSessionState& session_;
    const Clock& clock_;
    QList<Message> messages_;
    // Conversation key -> the positions of its messages in messages_, in
    // order: a history page reads its conversation, not every message.
    QHash<QString, QList<qsizetype>> positionsByKey_;
    qint64 nextMessageId_ = 100001;
    QList<Group> groups_;
    int nextGroupNumber_ = 1;
    // One-to-one conversations listed before their first message.
    QSet<QString> openDirect_;
    QSet<QString> friendships_;
    // owner + "/" + friend -> remark name.
    QHash<QString, QString> nicknames_;
    // user + "\n" + key -> the newest message id the user read / read for mentions.
    QHash<QString, qint64> readUpTo_;
    QHash<QString, qint64> mentionsReadUpTo_;
    QStringList paths_;
    QSet<QString> holdNext_;
    QHash<QString, QString> refuseNext_;
    RoleSource roleSource_;
    MuteSource muteSource_;
    ListView listView_;
};

} // namespace tessaro::test
