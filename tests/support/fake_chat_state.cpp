/*
 * Keeps the chats of a fake messaging server in memory and answers the routes that read and change
 * them. Messages sit in one list in rising id order, and positionsByKey_ indexes that list per
 * conversation, so code that removes messages must rebuild the index. A conversation is known by a
 * key that both sides of a one-to-one chat share, and conversationKey() grants it to participants.
 * Read state is a mark per user and key holding the last message id read, from which the unread
 * counts are worked out. Frames go to the connections the session lists for a participant.
 */
#include "fake_chat_state.h"

#include "core/util/clock.h"
#include "core/util/json_value.h"
#include "fake_friend_state.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_state_helpers.h"

#include <QJsonDocument>

#include <algorithm>

namespace tessaro::test {

namespace {

bool isDecimal(const QString& text)
{
    // 18 digits stay below the 64-bit limit of about 9.2e18, so the toLongLong() in idJson()
    // cannot overflow; a longer id goes out as text.
    if (text.isEmpty() || text.size() > 18)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

// A numeric user id goes out as a JSON number, as the real server sends it.
QJsonValue idJson(const QString& id)
{
    return isDecimal(id) ? QJsonValue(id.toLongLong()) : QJsonValue(id);
}

QString directKey(const QString& a, const QString& b)
{
    // The smaller id comes first in text order, so both directions meet in one key: "9" and "10"
    // give "direct:10:9" either way round. participants() splits at the colons again, which works
    // for ids without one.
    return a < b ? QStringLiteral("direct:%1:%2").arg(a, b)
                 : QStringLiteral("direct:%1:%2").arg(b, a);
}

QString readKey(const QString& userId, const QString& key)
{
    // Unlike directKey(), the order counts: each side of a conversation has its own mark.
    return userId + QLatin1Char('\n') + key;
}

QString displayNameOf(const FakeUser& user)
{
    return user.realname.isEmpty() ? user.account : user.realname;
}

} // namespace

FakeChatState::FakeChatState(FakeMessagingServer& server, FakeSessionState& session,
                             const Clock& clock, QObject* parent)
    : QObject(parent), server_(server), session_(session), clock_(clock)
{
    const auto route = [this](QStringView path, FakeSessionState::AuthorizedHandler handler) {
        paths_.append(path.toString());
        session_.addAuthorizedRoute(
            path.toString(), [this, path = path.toString(), handler = std::move(handler)](
                                 const RecordedRequest& r, const FakeUser& u) {
                // A planned refusal is used up by take() and the handler does not run, so the
                // request changes nothing. Otherwise the handler runs at once.
                const FakeReply reply =
                    refuseNext_.contains(path) ? refused(refuseNext_.take(path)) : handler(r, u);
                // Holding delays the answer, not the work: by now the handler has changed its
                // state and pushed its frames. A refusal can be held as well, since the two plans
                // are separate.
                return holdNext_.remove(path) ? reply.heldUntilReleased() : reply;
            });
    };
    route(contactsPath, [this](const RecordedRequest&, const FakeUser& u) { return contacts(u); });
    route(messageListPath,
          [this](const RecordedRequest& r, const FakeUser& u) { return messageList(r, u); });
    route(readPath,
          [this](const RecordedRequest& r, const FakeUser& u) { return reportRead(r, u); });
    route(readAtPath, [this](const RecordedRequest& r, const FakeUser& u) { return readAt(r, u); });
    route(undoPath, [this](const RecordedRequest& r, const FakeUser& u) { return undo(r, u); });
    route(friendListPath,
          [this](const RecordedRequest&, const FakeUser& u) { return friendList(u); });
    route(groupListPath,
          [this](const RecordedRequest&, const FakeUser& u) { return groupList(u); });
    // Every signed-in window asks for its pending friend applications: none
    // here. A FakeFriendState on the same server answers in its place.
    route(FakeFriendState::indexPath,
          [](const RecordedRequest&, const FakeUser&) { return FakeReply::ok(QJsonArray(), 0); });
}

FakeChatState::~FakeChatState()
{
    // The routes capture this object; the server and the session may outlive it.
    for (const QString& path : std::as_const(paths_))
        server_.removeRoute(path);
}

// ---- conversations and contacts

QString FakeChatState::addGroup(const QString& name, const QString& ownerId,
                                const QStringList& memberIds)
{
    // An unknown owner or member gives an empty id. Nothing is stored before the loop is through,
    // and the number is taken after it, so a refused group leaves no gap in the ids.
    if (!session_.user(ownerId))
        return {};
    Group group;
    group.name = name;
    group.ownerId = ownerId;
    group.members.append(ownerId);
    for (const QString& member : memberIds) {
        if (!session_.user(member))
            return {};
        // Owner "1" with members "2", "1", "2" ends as "1", "2": the owner leads and nobody
        // appears twice.
        if (!group.members.contains(member))
            group.members.append(member);
    }
    group.id = groupPrefix.toString() + QString::number(nextGroupNumber_++);
    groups_.append(group);
    keptMetaChanged();
    return group.id;
}

std::optional<FakeChatState::Group> FakeChatState::group(const QString& groupId) const
{
    for (const Group& group : groups_) {
        if (group.id == groupId)
            return group;
    }
    return std::nullopt;
}

bool FakeChatState::addFriends(const QString& a, const QString& b)
{
    if (a == b || !session_.user(a) || !session_.user(b))
        return false;
    // One entry stands for both directions, and adding it again changes nothing but still returns
    // true. Friendship alone does not list a conversation; that takes openConversation() or a
    // message.
    friendships_.insert(directKey(a, b));
    keptMetaChanged();
    return true;
}

bool FakeChatState::openConversation(const QString& a, const QString& b)
{
    if (a == b || !session_.user(a) || !session_.user(b))
        return false;
    openDirect_.insert(directKey(a, b));
    keptMetaChanged();
    return true;
}

// Tells whether the user may take part and gives the key under which messages and marks are kept.
// For a one-to-one chat conversationId is the other user's id, so the two sides pass different ids
// and get the same key. An unknown user, oneself or a group without the user gives an empty
// string, which callers take as a refusal. Friendship is not needed.
QString FakeChatState::conversationKey(const QString& userId, const QString& conversationId) const
{
    if (conversationId.startsWith(groupPrefix)) {
        const auto found = group(conversationId);
        return found && found->members.contains(userId) ? conversationId : QString();
    }
    if (conversationId == userId || !session_.user(userId) || !session_.user(conversationId))
        return {};
    return directKey(userId, conversationId);
}

// Builds the key from the message alone, with no check of users or membership; postMessage() makes
// that check through conversationKey() beforehand.
QString FakeChatState::keyOf(const Message& message) const
{
    return message.isGroup ? message.toContactId
                           : directKey(message.fromUserId, message.toContactId);
}

QStringList FakeChatState::participants(const QString& key) const
{
    if (key.startsWith(groupPrefix)) {
        const auto found = group(key);
        return found ? found->members : QStringList{};
    }
    const QStringList parts = key.split(QLatin1Char(':'));
    // A direct key has exactly three parts, "direct" and the two ids; another shape, or a group
    // that is gone, yields nobody, and then no frame is sent.
    return parts.size() == 3 ? QStringList{parts.at(1), parts.at(2)} : QStringList{};
}

QList<const FakeChatState::Message*> FakeChatState::messagesOf(const QString& key) const
{
    // The pointers lead into messages_, so they hold until that list is next changed. The same
    // goes for the pointer from lastOf().
    QList<const Message*> found;
    const auto positions = positionsByKey_.constFind(key);
    if (positions == positionsByKey_.cend())
        return found;
    found.reserve(positions->size());
    for (const qsizetype at : *positions)
        found.append(&messages_.at(at));
    return found;
}

const FakeChatState::Message* FakeChatState::lastOf(const QString& key) const
{
    const auto positions = positionsByKey_.constFind(key);
    return positions == positionsByKey_.cend() || positions->isEmpty()
               ? nullptr
               : &messages_.at(positions->constLast());
}

int FakeChatState::countNewerThan(const QString& key, qint64 readTo,
                                  const std::function<bool(const Message&)>& counts) const
{
    // Ids grow along a conversation's positions: the unread ones are its tail,
    // so a read report costs the messages after the mark, not the history.
    const auto positions = positionsByKey_.constFind(key);
    if (positions == positionsByKey_.cend())
        return 0;
    int n = 0;
    // With ids 3, 5, 8, 9 and a mark of 5 the walk sees 9 and 8 and stops at 5; of those two, the
    // ones the predicate accepts are counted.
    for (auto it = positions->crbegin(); it != positions->crend(); ++it) {
        const Message& m = messages_.at(*it);
        if (m.id <= readTo)
            break;
        if (counts(m))
            ++n;
    }
    return n;
}

// ---- messages

std::optional<FakeChatState::Message> FakeChatState::postMessage(const QString& fromUserId,
                                                                 const QString& toId,
                                                                 const QString& content,
                                                                 const Post& post)
{
    // Refused before an id is drawn, so a message to oneself, to an unknown user or to a group the
    // sender is not in leaves no trace.
    if (conversationKey(fromUserId, toId).isEmpty())
        return std::nullopt;
    Message message;
    message.id = nextMessageId_++;
    message.msgId = post.msgId.isEmpty() ? QStringLiteral("m%1").arg(message.id) : post.msgId;
    message.clientId = post.clientId;
    message.fromUserId = fromUserId;
    message.toContactId = toId;
    message.isGroup = toId.startsWith(groupPrefix);
    message.type = post.type.isEmpty() ? QStringLiteral("text") : post.type;
    message.content = content;
    message.sendTime = post.sendTime.value_or(clock_.nowMs());
    message.ext = post.ext;
    message.sentKeys = post.sentKeys;
    message.at = post.at;
    // The size before the append is the index the message is about to get: with 4 stored it is 4.
    // Swapping these two lines would file a position one past the end.
    positionsByKey_[keyOf(message)].append(messages_.size());
    messages_.append(message);
    // The sender has read everything up to the message they wrote.
    readUpTo_.insert(readKey(fromUserId, keyOf(message)), message.id);
    mentionsReadUpTo_.insert(readKey(fromUserId, keyOf(message)), message.id);
    keptPosted(message.id, readKey(fromUserId, keyOf(message)));
    if (post.push)
        pushMessage(message, post.skipConnections);
    return message;
}

int FakeChatState::pushMessage(const Message& message, const QList<int>& skip)
{
    const QString type = message.isGroup ? QStringLiteral("group") : QStringLiteral("simple");
    int count = 0;
    // The map is made anew for each recipient, since is_read and contactInfo depend on who looks.
    // The sender is left out with all their connections; pushToAll() is the variant that includes
    // them.
    for (const QString& recipient : participants(keyOf(message))) {
        if (recipient == message.fromUserId)
            continue;
        QJsonObject data = messageMap(message, recipient);
        data.insert(QLatin1String("contactInfo"), contactInfo(recipient, message));
        for (int connection : session_.connectionsOf(recipient)) {
            if (!skip.contains(connection))
                count += server_.ws().pushFrame(connection, type, data) ? 1 : 0;
        }
    }
    return count;
}

QString FakeChatState::frameText(const Message& message, const QString& recipientId) const
{
    // Gives the same type and data that pushMessage() sends to this recipient, without sending.
    // The sender and people outside the conversation get no such frame, hence the empty string.
    if (recipientId == message.fromUserId || !participants(keyOf(message)).contains(recipientId))
        return {};
    QJsonObject data = messageMap(message, recipientId);
    data.insert(QLatin1String("contactInfo"), contactInfo(recipientId, message));
    const QJsonObject frame{
        {QLatin1String("type"), message.isGroup ? QStringLiteral("group") : QStringLiteral("simple")},
        {QLatin1String("data"), data}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

bool FakeChatState::deliver(qint64 messageId, int connection)
{
    const auto found = message(messageId);
    if (!found)
        return false;
    // Sends one stored message to one connection in its present state, so a message recalled since
    // then arrives with is_undo 1. The connection must belong to a participant other than the
    // sender; one with no user is refused.
    const QString recipient = session_.userOfConnection(connection);
    if (recipient.isEmpty() || recipient == found->fromUserId ||
        !participants(keyOf(*found)).contains(recipient))
        return false;
    QJsonObject data = messageMap(*found, recipient);
    data.insert(QLatin1String("contactInfo"), contactInfo(recipient, *found));
    return server_.ws().pushFrame(
        connection, found->isGroup ? QStringLiteral("group") : QStringLiteral("simple"), data);
}

std::optional<FakeChatState::Message> FakeChatState::message(qint64 id) const
{
    // Returns a copy: a later rewrite() or recall() does not show in it, so look the message up
    // again after a change.
    for (const Message& message : messages_) {
        if (message.id == id)
            return message;
    }
    return std::nullopt;
}

// Builds the message as the clients see it. The viewer decides is_read and nothing else here. A
// sender the session does not know is given by id alone, and a group id stays text while user ids
// go through idJson().
QJsonObject FakeChatState::messageMap(const Message& message, const QString& viewerId) const
{
    const auto sender = session_.user(message.fromUserId);
    QJsonObject fromUser{{"id", idJson(message.fromUserId)}};
    if (sender) {
        fromUser.insert(QLatin1String("realname"), sender->realname);
        fromUser.insert(QLatin1String("displayName"), displayNameOf(*sender));
        fromUser.insert(QLatin1String("avatar"), sender->userInfo.value(u"avatar").toString());
    }
    QJsonArray at;
    for (const QString& id : message.at)
        at.append(idJson(id));
    QJsonObject map{
        {"id", message.id},
        {"msg_id", message.msgId},
        {"fromUser", fromUser},
        {"from_user", idJson(message.fromUserId)},
        {"toContactId",
         message.isGroup ? QJsonValue(message.toContactId) : idJson(message.toContactId)},
        // For the recipient of a one-to-one message the sender names the
        // conversation; the sender's own copy is found by toContactId.
        {"toUser", idJson(message.fromUserId)},
        {"type", message.type},
        {"content", message.content},
        {"sendTime", message.sendTime},
        {"is_group", message.isGroup ? 1 : 0},
        {"is_undo", message.undone ? 1 : 0},
        {"is_read", isRead(viewerId, message) ? 1 : 0},
        {"extends", message.ext.isEmpty() ? QJsonValue(QJsonValue::Null) : message.ext},
        {"at", at},
    };
    if (!message.clientId.isEmpty())
        map.insert(QLatin1String("client_id"), message.clientId);
    // The server's own keys above win over anything a sender posted.
    for (auto it = message.sentKeys.begin(); it != message.sentKeys.end(); ++it) {
        // A posted "content" is dropped here since the map has one, while a key the map lacks is
        // added. A set client_id is inserted before this loop so that it is protected too.
        if (!map.contains(it.key()))
            map.insert(it.key(), it.value());
    }
    return map;
}

QJsonObject FakeChatState::contactInfo(const QString& viewerId, const Message& message) const
{
    // Seen from the viewer's side: the recipient of a one-to-one message gets the entry that names
    // its sender.
    QJsonObject map = conversationMap(viewerId, keyOf(message));
    // Only what names the conversation: its counts come with the message itself.
    for (const char* key : {"unread", "is_at", "lastContent", "lastSendTime", "type"})
        map.remove(QLatin1String(key));
    return map;
}

// Marks the message undone but leaves it in the list, so ids, positions and history pages stay as
// they are. Without a replacement the old content remains stored; an empty replacement does clear
// it. The notice goes to every participant, the sender's connections included, and a second call
// sends it again.
bool FakeChatState::recall(qint64 messageId, const std::optional<QString>& replacement)
{
    auto it = std::find_if(messages_.begin(), messages_.end(),
                           [&](const Message& m) { return m.id == messageId; });
    if (it == messages_.end())
        return false;
    it->undone = true;
    if (replacement)
        it->content = *replacement;
    keptMessageChanged(it->id);
    for (const QString& member : participants(keyOf(*it))) {
        QJsonObject data{
            {"id", it->id},
            {"msg_id", it->msgId},
            {"toContactId", it->isGroup ? QJsonValue(it->toContactId) : idJson(it->toContactId)},
            {"toUser", idJson(it->fromUserId)},
            {"is_group", it->isGroup ? 1 : 0},
        };
        if (replacement)
            data.insert(QLatin1String("content"), *replacement);
        for (int connection : session_.connectionsOf(member))
            server_.ws().pushFrame(connection, QStringLiteral("undoMessage"), data);
    }
    return true;
}

// Replaces text and ext whole, without merging the old ext, and sends nothing; pushToAll()
// afterwards brings the new version to the clients. The order matters because pushToAll() reads
// the stored message.
bool FakeChatState::rewrite(qint64 messageId, const QString& content, const QJsonObject& ext)
{
    auto it = std::find_if(messages_.begin(), messages_.end(),
                           [&](const Message& m) { return m.id == messageId; });
    if (it == messages_.end())
        return false;
    it->content = content;
    it->ext = ext;
    keptMessageChanged(it->id);
    return true;
}

int FakeChatState::pushToAll(qint64 messageId)
{
    const auto found = message(messageId);
    if (!found)
        return 0;
    const QString type = found->isGroup ? QStringLiteral("group") : QStringLiteral("simple");
    int count = 0;
    for (const QString& member : participants(keyOf(*found))) {
        QJsonObject data = messageMap(*found, member);
        data.insert(QLatin1String("contactInfo"), contactInfo(member, *found));
        for (int connection : session_.connectionsOf(member))
            count += server_.ws().pushFrame(connection, type, data) ? 1 : 0;
    }
    return count;
}

// ---- read state

bool FakeChatState::isRead(const QString& userId, const Message& message) const
{
    // Own messages count as read. For others the mark decides: at 8, message 8 is read and 9 is
    // not; a missing mark counts as 0.
    return message.fromUserId == userId ||
           readUpTo_.value(readKey(userId, keyOf(message)), 0) >= message.id;
}

void FakeChatState::markRead(const QString& userId, const QString& conversationId)
{
    const QString key = conversationKey(userId, conversationId);
    if (key.isEmpty())
        return;
    // The mark goes to the newest message; an empty conversation gets none. The mention mark needs
    // no change here, because unreadMentions() takes the higher of the two.
    if (const Message* last = lastOf(key)) {
        readUpTo_.insert(readKey(userId, key), last->id);
        keptReadChanged(readKey(userId, key));
    }
}

int FakeChatState::unread(const QString& userId, const QString& conversationId) const
{
    const QString key = conversationKey(userId, conversationId);
    if (key.isEmpty())
        return 0;
    return countNewerThan(key, readUpTo_.value(readKey(userId, key), 0),
                          [&](const Message& m) { return m.fromUserId != userId; });
}

int FakeChatState::unreadMentions(const QString& userId, const QString& conversationId) const
{
    const QString key = conversationKey(userId, conversationId);
    if (key.isEmpty())
        return 0;
    // Reading the chat also settles its mentions, while readAt() settles the mentions alone. With
    // the read mark at 5 and the mention mark at 9, mentions from 10 on are counted.
    const qint64 readTo = std::max(readUpTo_.value(readKey(userId, key), 0),
                                   mentionsReadUpTo_.value(readKey(userId, key), 0));
    return countNewerThan(key, readTo, [&](const Message& m) {
        return m.fromUserId != userId && m.at.contains(userId);
    });
}

QJsonObject FakeChatState::conversationMap(const QString& userId, const QString& key) const
{
    QJsonObject map;
    QString conversationId;
    if (key.startsWith(groupPrefix)) {
        const auto found = group(key);
        conversationId = key;
        map.insert(QLatin1String("id"), key);
        map.insert(QLatin1String("displayName"), found ? found->name : QString());
        map.insert(QLatin1String("avatar"), QString());
        map.insert(QLatin1String("is_group"), 1);
        map.insert(QLatin1String("role"), found && found->ownerId == userId ? 1 : 0);
        // The group's extra fields may replace what is set above, such as the empty avatar, but
        // the last-message and count fields below are written afterwards and replace an extra
        // field of the same name.
        if (found)
            for (auto it = found->extra.begin(); it != found->extra.end(); ++it)
                map.insert(it.key(), it.value());
    } else {
        const QStringList both = participants(key);
        conversationId = both.value(0) == userId ? both.value(1) : both.value(0);
        const auto peer = session_.user(conversationId);
        map.insert(QLatin1String("id"), idJson(conversationId));
        map.insert(QLatin1String("displayName"), peer ? displayNameOf(*peer) : QString());
        map.insert(QLatin1String("avatar"),
                   peer ? peer->userInfo.value(u"avatar").toString() : QString());
        map.insert(QLatin1String("is_group"), 0);
        map.insert(QLatin1String("is_online"),
                   session_.connectionsOf(conversationId).isEmpty() ? 0 : 1);
    }
    // A chat without messages gets empty text and time 0, so conversationList() sorts it behind
    // those with a positive time.
    const Message* last = lastOf(key);
    map.insert(QLatin1String("lastContent"), last ? last->content : QString());
    map.insert(QLatin1String("lastSendTime"), last ? last->sendTime : 0);
    map.insert(QLatin1String("type"), last ? last->type : QStringLiteral("text"));
    map.insert(QLatin1String("unread"), unread(userId, conversationId));
    map.insert(QLatin1String("is_at"), unreadMentions(userId, conversationId));
    map.insert(QLatin1String("is_top"), 0);
    map.insert(QLatin1String("is_notice"), 1);
    return map;
}

QJsonArray FakeChatState::conversationList(const QString& userId) const
{
    QStringList keys;
    for (const Group& group : groups_) {
        if (group.members.contains(userId))
            keys.append(group.id);
    }
    // A set, since a chat can both be opened and have messages. Working on a copy leaves
    // openDirect_ to the chats opened through openConversation().
    QSet<QString> direct = openDirect_;
    // The keys of every one-to-one message, without building one per message.
    for (auto it = positionsByKey_.cbegin(); it != positionsByKey_.cend(); ++it) {
        if (it.key().startsWith(u"direct:"))
            direct.insert(it.key());
    }
    for (const QString& key : std::as_const(direct)) {
        // Compares whole ids: a text search for "1" would also find "direct:10:2".
        if (participants(key).contains(userId))
            keys.append(key);
    }
    QList<QJsonObject> maps;
    for (const QString& key : std::as_const(keys))
        maps.append(conversationMap(userId, key));
    // Newest first; the key breaks ties so that the order is stable.
    std::sort(maps.begin(), maps.end(), [](const QJsonObject& a, const QJsonObject& b) {
        const qint64 ta = asInt(a.value(u"lastSendTime"));
        const qint64 tb = asInt(b.value(u"lastSendTime"));
        return ta != tb ? ta > tb : asText(a.value(u"id")) < asText(b.value(u"id"));
    });
    QJsonArray list;
    for (const QJsonObject& map : std::as_const(maps))
        list.append(map);
    return listView_ ? listView_(userId, std::move(list)) : list;
}

// ---- routes

FakeReply FakeChatState::contacts(const FakeUser& user) const
{
    return FakeReply::ok(conversationList(user.id));
}

FakeReply FakeChatState::messageList(const RecordedRequest& request, const FakeUser& user) const
{
    const QJsonObject body = bodyOf(request);
    const QString conversationId = asText(body.value(u"toContactId"));
    const QString key = conversationKey(user.id, conversationId);
    if (key.isEmpty())
        return refused(QStringLiteral("会话不存在"), QStringLiteral("Conversation not found"));
    qint64 limit = asInt(body.value(u"limit"));
    // A limit of zero or less means the default page size, and one that is too large is cut to
    // maxPageSize.
    if (limit <= 0)
        limit = defaultPageSize;
    limit = std::min<qint64>(limit, maxPageSize);

    // Newest first. With last_id the page starts right below that message,
    // whatever the page number says, so pages neither overlap nor leave a gap
    // when messages arrive between two requests. Read from the end of the
    // conversation's positions, as a service reads its index: a page costs
    // its rows and the walk down to last_id, not a copy of the history.
    static const QList<qsizetype> none;
    const auto found = positionsByKey_.constFind(key);
    const QList<qsizetype>& positions = found == positionsByKey_.cend() ? none : *found;
    const qsizetype total = positions.size();
    const auto newest = [&](qsizetype i) -> const Message& {
        // Turns "nth newest" into an index: with 5 positions, 0 reads the one at 4 and 4 reads the
        // one at 0.
        return messages_.at(positions.at(total - 1 - i));
    };
    qsizetype start = 0;
    const QString lastId = asText(body.value(u"last_id"));
    if (!lastId.isEmpty()) {
        bool numeric = false;
        const qint64 asId = lastId.toLongLong(&numeric);
        // Converting back must give the same text, so "007" is not taken for message 7, though it
        // may still match a msgId.
        numeric = numeric && QString::number(asId) == lastId;
        start = total; // an id this conversation does not hold has nothing below it
        for (qsizetype i = 0; i < total; ++i) {
            const Message& m = newest(i);
            if (m.msgId == lastId || (numeric && m.id == asId)) {
                start = i + 1;
                break;
            }
        }
    } else {
        const qint64 page = std::max<qint64>(asInt(body.value(u"page"), 1), 1);
        // Page 3 with limit 20 starts at 40; with 30 messages that is cut to 30 and the page is
        // empty.
        start = qsizetype(std::min<qint64>((page - 1) * limit, total));
    }
    QJsonArray rows;
    for (qsizetype i = start; i < total && rows.size() < limit; ++i)
        rows.append(messageMap(newest(i), user.id));
    return FakeReply::ok(rows, total);
}

FakeReply FakeChatState::reportRead(const RecordedRequest& request, const FakeUser& user)
{
    const QString conversationId = asText(bodyOf(request).value(u"toContactId"));
    // markRead() returns silently when the user has no such conversation, so the refusal has to be
    // decided here.
    if (conversationKey(user.id, conversationId).isEmpty())
        return refused(QStringLiteral("会话不存在"), QStringLiteral("Conversation not found"));
    markRead(user.id, conversationId);
    return FakeReply::ok();
}

FakeReply FakeChatState::readAt(const RecordedRequest& request, const FakeUser& user)
{
    const QString conversationId = asText(bodyOf(request).value(u"toContactId"));
    const QString key = conversationKey(user.id, conversationId);
    if (key.isEmpty())
        return refused(QStringLiteral("会话不存在"), QStringLiteral("Conversation not found"));
    // Moves the mention mark alone: is_at drops to 0 while unread stays as it was.
    if (const Message* last = lastOf(key)) {
        mentionsReadUpTo_.insert(readKey(user.id, key), last->id);
        keptReadChanged(readKey(user.id, key));
    }
    return FakeReply::ok();
}

FakeReply FakeChatState::undo(const RecordedRequest& request, const FakeUser& user)
{
    const QJsonObject body = bodyOf(request);
    const QString id = asText(body.value(u"id"));
    const QString msgId = asText(body.value(u"msg_id"));
    // "id" is the server id, or the sender's client id for a message the
    // client never got the server's copy of.
    const auto it = std::find_if(messages_.cbegin(), messages_.cend(), [&](const Message& m) {
        // The tests for empty text matter: a message posted without a client id would otherwise
        // match a request without "id".
        if (!id.isEmpty() && (QString::number(m.id) == id || m.clientId == id))
            return true;
        return !msgId.isEmpty() && m.msgId == msgId;
    });
    if (it == messages_.cend())
        return refused(QStringLiteral("消息不存在"), QStringLiteral("Message not found"));
    // The search covers the messages of all conversations, so this check is what keeps users from
    // recalling those of others.
    if (it->fromUserId != user.id)
        return refused(QStringLiteral("只能撤回自己的消息"),
                       QStringLiteral("You can only recall your own messages"));
    recall(it->id);
    return FakeReply::ok();
}

FakeReply FakeChatState::friendList(const FakeUser& user) const
{
    QJsonArray list;
    for (const FakeUser& other : session_.users()) {
        if (other.id == user.id || !friendships_.contains(directKey(user.id, other.id)))
            continue;
        const QString name = displayNameOf(other);
        // Source of the index letter: "zoe" gives "Z", while a digit, a Chinese character or an
        // empty name gives "#", the null QChar being below "A".
        const QChar first = name.isEmpty() ? QChar() : name.at(0).toUpper();
        list.append(QJsonObject{
            {"id", idJson(other.id)},
            {"user_id", idJson(other.id)},
            {"realname", other.realname},
            {"displayName", name},
            {"account", other.account},
            {"avatar", other.userInfo.value(u"avatar").toString()},
            {"is_group", 0},
            {"index", first >= u'A' && first <= u'Z' ? QString(first) : QStringLiteral("#")},
            {"is_online", session_.connectionsOf(other.id).isEmpty() ? 0 : 1},
        });
    }
    return FakeReply::ok(list);
}

FakeReply FakeChatState::groupList(const FakeUser& user) const
{
    QJsonArray list;
    for (const Group& group : groups_) {
        if (!group.members.contains(user.id))
            continue;
        list.append(QJsonObject{
            {"id", group.id},
            {"displayName", group.name},
            {"name", group.name},
            {"avatar", group.extra.value(u"avatar").toString()},
            {"is_group", 1},
            {"owner_id", idJson(group.ownerId)},
            {"role", roleSource_ ? roleSource_(group.id, user.id)
                                 : (group.ownerId == user.id ? 1 : 3)},
        });
    }
    return FakeReply::ok(list);
}

// ---- timing

void FakeChatState::holdNextReply(QStringView path)
{
    holdNext_.insert(path.toString());
}

void FakeChatState::refuseNextReply(QStringView path, const QString& message)
{
    refuseNext_.insert(path.toString(), message);
}

// ---- for fixtures beside this one

void FakeChatState::removeFriends(const QString& a, const QString& b)
{
    // The friendship has one key, the nicknames two, as each side names the other on its own. The
    // messages between the two stay.
    friendships_.remove(directKey(a, b));
    nicknames_.remove(a + u'/' + b);
    nicknames_.remove(b + u'/' + a);
    keptMetaChanged();
}

void FakeChatState::setNickname(const QString& owner, const QString& friendId,
                                const QString& nickname)
{
    if (nickname.isEmpty())
        nicknames_.remove(owner + u'/' + friendId);
    else
        nicknames_.insert(owner + u'/' + friendId, nickname);
    keptMetaChanged();
}

QString FakeChatState::nicknameOf(const QString& owner, const QString& friendId) const
{
    return nicknames_.value(owner + u'/' + friendId);
}

bool FakeChatState::areFriends(const QString& a, const QString& b) const
{
    return friendships_.contains(directKey(a, b));
}

FakeReply FakeChatState::historyPage(const RecordedRequest& request, const FakeUser& user) const
{
    // Called directly, not through the route, so a planned hold or refusal of the message list
    // does not apply here.
    return messageList(request, user);
}

// ---- group administration

bool FakeChatState::updateGroup(const Group& group)
{
    for (Group& stored : groups_) {
        if (stored.id == group.id) {
            // Replaces the stored group whole: take a copy from group(), change it and pass it
            // back. A member left out loses access at once through conversationKey(), though the
            // messages stay. No frame is sent.
            stored = group;
            keptMetaChanged();
            return true;
        }
    }
    return false;
}

bool FakeChatState::forget(qint64 messageId)
{
    // Removes the message without telling the clients, unlike recall(), which keeps it and sends a
    // notice.
    const auto removed = messages_.removeIf([messageId](const Message& m) { return m.id == messageId; });
    if (removed == 0)
        return false;
    keptMessageChanged(messageId);
    // Removal shifts later messages down: taking out index 2 of 5 turns 3 and 4 into 2 and 3. The
    // walk from the front keeps positions and ids rising, as countNewerThan() needs. A one-to-one
    // chat left without messages stays listed just if it was opened through openConversation().
    positionsByKey_.clear();
    for (qsizetype at = 0; at < messages_.size(); ++at)
        positionsByKey_[keyOf(messages_.at(at))].append(at);
    return true;
}

bool FakeChatState::removeGroup(const QString& groupId)
{
    const auto removed = groups_.removeIf([&](const Group& g) { return g.id == groupId; });
    // The group's messages go with it, but the result tells just whether the group itself was
    // there.
    messages_.removeIf([&](const Message& m) {
        const bool gone = m.isGroup && m.toContactId == groupId;
        if (gone)
            keptMessageChanged(m.id);
        return gone;
    });
    keptMetaChanged();
    // The messages after the removed ones moved up.
    positionsByKey_.clear();
    for (qsizetype at = 0; at < messages_.size(); ++at)
        positionsByKey_[keyOf(messages_.at(at))].append(at);
    return removed > 0;
}

} // namespace tessaro::test
