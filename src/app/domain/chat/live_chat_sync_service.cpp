#include "domain/chat/live_chat_sync_service.h"

#include "core/net/api_exception.h"
#include "core/store/hidden_conversations_notifier.h"
#include "core/store/session_store.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "core/ws/ws_service.h"
#include "data/api/auth_api.h"
#include "data/model/message.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "domain/call/call_peer_presence.h"
#include "domain/notify/message_notifier.h"

#include <QHash>
#include <QJsonDocument>
#include <QPointer>
#include <QtGlobal>
#include <algorithm>
#include <optional>

namespace tessaro {
namespace {

constexpr QStringView kChatSyncTag = u"[聊天]";
const QString kSystemConversation = QStringLiteral("system");
constexpr qint64 kSystemNoticeGroup = 2;

const QString kSimple = QStringLiteral("simple");
const QString kGroup = QStringLiteral("group");
const QString kIsOnline = QStringLiteral("isOnline");
const QString kSetChatTop = QStringLiteral("setChatTop");
const QString kSetIsNotice = QStringLiteral("setIsNotice");
const QString kUndoMessage = QStringLiteral("undoMessage");
const QString kAppendContact = QStringLiteral("appendContact");
const QString kAddGroup = QStringLiteral("addGroup");
const QString kEditGroupName = QStringLiteral("editGroupName");
const QString kRemoveGroup = QStringLiteral("removeGroup");
const QString kRemoveUser = QStringLiteral("removeUser");

QString compactFrameText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<qint64> serverIdOf(const QJsonObject& data)
{
    const qint64 id = asInt(data.value(QStringLiteral("id")));
    return id == 0 ? std::nullopt : std::optional<qint64>(id);
}

QString serverIdText(std::optional<qint64> id)
{
    return id ? QString::number(*id) : QString();
}

QCoro::Task<> runFrame(QPointer<LiveChatSyncService> self, WsEvent frame,
                       QCoro::Task<> (LiveChatSyncService::*apply)(WsEvent))
{
    if (!self)
        co_return;
    try {
        co_await (self.data()->*apply)(std::move(frame));
    } catch (const OwnerGone&) {
        // The window closed while the frame was being applied.
    }
}

} // namespace

LiveChatSyncService::LiveChatSyncService(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), announcements_(parts_.notifier)
{}

void LiveChatSyncService::start()
{
    if (started_)
        return;
    started_ = true;

    const QPointer<LiveChatSyncService> self(this);
    const auto handler = [self](WsEvent frame) {
        return runFrame(self, std::move(frame), &LiveChatSyncService::applyInTurn);
    };
    QHash<QString, WsHandler> table;
    for (const QString& type :
         {kSimple, kGroup, kIsOnline, kSetChatTop, kSetIsNotice, kUndoMessage, kAppendContact,
          kAddGroup, kEditGroupName, kRemoveGroup, kRemoveUser})
        table.insert(type, handler);
    parts_.ws.router().registerAll(table);
    // Pages of history count their new messages by the same rule as frames,
    // whoever asked for them.
    parts_.messages.setPageListener([self](const QList<Message>& added) {
        if (self)
            spawn(self->countPage(added), kChatSyncTag.toString());
    });

    parts_.ws.statusChanges(this, [this](WsStatus status) { onStatusChanged(status); });
}

void LiveChatSyncService::onStatusChanged(WsStatus status)
{
    const bool fresh = status == WsStatus::connected && lastStatus_ != WsStatus::connected;
    lastStatus_ = status;
    if (fresh && parts_.session.state().signedIn())
        spawn(catchUp(), kChatSyncTag.toString());
}

QString LiveChatSyncService::myId() const
{
    const SessionState& state = parts_.session.state();
    return state.user ? state.user->id : QString();
}

QCoro::Task<> LiveChatSyncService::catchUp()
{
    const OwnerGuard guard(this);
    ++catchUpsRunning_;
    struct Running {
        QPointer<LiveChatSyncService> self;
        ~Running()
        {
            if (self)
                --self->catchUpsRunning_;
        }
    } running{this};
    // Every request of the catch-up belongs to the session it began in: each
    // follows a store write, and a session that ends during one (a sign-out)
    // must not see the rest go out without a token.
    const SessionStamp session = parts_.messages.sessionStamp();
    try {
        co_await guard(syncConversationList(session));
    } catch (const ApiException& e) {
        logEvent(kChatSyncTag, QStringLiteral("会话同步失败：") + e.message());
    }
    co_await guard(parts_.contacts.syncFromServer(session));
    co_await syncMissedMessages(session);
}

QCoro::Task<> LiveChatSyncService::syncConversationList(SessionStamp session)
{
    const OwnerGuard guard(this);
    // A frame applied between the list's fetch and its write would have its
    // count overwritten by a list that did not know the message yet; and
    // the store read for the marks below must hold only messages that came
    // before the list.
    const SerialTurns::Turn turn = co_await turns_.take();
    guard.check();
    const QList<Conversation> written =
        co_await guard(parts_.conversations.syncFromServer(session));
    // An empty answer leaves the store as it was, and so the marks.
    if (written.isEmpty())
        co_return;
    QStringList ids;
    ids.reserve(written.size());
    for (const Conversation& conversation : written)
        ids.append(conversation.id);
    const QHash<QString, StoredNewest> stored =
        co_await guard(parts_.messages.newestStored(std::move(ids)));
    QHash<QString, ListMark> marks;
    marks.reserve(written.size());
    for (const Conversation& conversation : written) {
        ListMark mark{conversation.lastSendTime, std::nullopt};
        // Every stored message came before the list. When the store already
        // holds the list's last message (nothing newer on the server's
        // side), the list counted exactly the messages up to the newest
        // stored server id.
        const auto newest = stored.constFind(conversation.id);
        if (newest != stored.constEnd() && newest->serverId &&
            newest->sendTime >= conversation.lastSendTime)
            mark.serverId = newest->serverId;
        marks.insert(conversation.id, mark);
    }
    listed_ = std::move(marks);
    storedAtList_ = stored;
    // The list holds every chat that began before it; one it left out has
    // since been removed.
    liveSince_.clear();
}

bool LiveChatSyncService::pageCounts(const Message& message) const
{
    if (listed_.contains(message.conversationId))
        return !listed(message);
    const auto since = liveSince_.constFind(message.conversationId);
    return since != liveSince_.constEnd() && message.serverId && *message.serverId > *since;
}

bool LiveChatSyncService::listed(const Message& message) const
{
    const auto mark = listed_.constFind(message.conversationId);
    if (mark == listed_.constEnd())
        return false;
    // The server's own order: a later server id is a later message, whatever
    // time its sender's clock gave it and however coarse the server's times.
    if (mark->serverId)
        return message.serverId && *message.serverId <= *mark->serverId;
    // The store was behind the list: the list's last message is not held,
    // and the server's time of it is all there is to go by. A message
    // without a time cannot be placed against it.
    return message.sendTime >= 1 && message.sendTime <= mark->lastSendTime;
}

QCoro::Task<> LiveChatSyncService::syncMissedMessages(std::optional<SessionStamp> session)
{
    const OwnerGuard guard(this);
    if (catchingUp_)
        co_return; // the running pass covers this call
    if (!session)
        session = parts_.messages.sessionStamp();
    catchingUp_ = true;
    // Also when the pass ends because the window closed: then there is no
    // flag left to reset.
    struct Reset {
        QPointer<LiveChatSyncService> self;
        ~Reset()
        {
            if (self) {
                self->catchingUp_ = false;
                ++self->passesEnded_;
            }
        }
    } reset{this};

    const QList<Conversation> all = co_await guard(parts_.conversations.all());
    for (const Conversation& conversation : all) {
        if (conversation.isGroup == kSystemNoticeGroup || conversation.id == kSystemConversation)
            continue;
        try {
            co_await guard(catchUpConversation(conversation, *session));
        } catch (const ApiException& e) {
            logEvent(kChatSyncTag, QStringLiteral("补会话 ") + conversation.id +
                               QStringLiteral(" 的最新消息失败：") + e.message());
        }
    }
}

QCoro::Task<> LiveChatSyncService::catchUpConversation(Conversation conversation,
                                                       SessionStamp session)
{
    const OwnerGuard guard(this);
    const QString& id = conversation.id;
    // A conversation is behind when the server's list shows a later last
    // message than the newest one stored, whether or not it was read
    // elsewhere; with nothing stored yet there is nothing to join up with, and
    // the chat loads its newest page when it opens. What was stored when the
    // list was written decides: a frame stored since came after the list and
    // hides nothing it missed. Without a list of this pass, the store now.
    bool behind = false;
    // The newest message stored before the missed ones, which the pages
    // must reach.
    std::optional<qint64> joinsAt;
    if (const auto atList = storedAtList_.constFind(id); atList != storedAtList_.cend()) {
        behind = listed_.value(id).lastSendTime > atList->sendTime;
        if (behind)
            joinsAt = atList->serverId;
        storedAtList_.erase(atList);
    } else {
        const QList<Message> newest = co_await guard(parts_.messages.cached(id, 1));
        behind = !newest.isEmpty() && conversation.lastSendTime > newest.last().sendTime;
        if (behind)
            joinsAt = (co_await guard(parts_.messages.newestStored({id}))).value(id).serverId;
    }
    if (conversation.unread < 1 && !behind)
        co_return;

    // Each page's write records the hole left above the stored messages
    // (or drops it once they are reached): a pass that stops, however it
    // stops, leaves the chat what it still has to fetch. The hole is there
    // before the first request: a pass refused at once leaves it too, and
    // whatever is stored above the old rows later lands above the hole.
    if (behind && joinsAt)
        co_await guard(parts_.messages.expectNewer(id, *joinsAt));
    int page = 1;
    MessagePage fetched = co_await guard(
        parts_.messages.loadPage(id, conversation.isGroup, page, std::nullopt, session, joinsAt));
    if (!behind)
        co_return;
    const auto joined = [&joinsAt, &fetched] {
        return joinsAt ? !fetched.hole : fetched.alreadyStored > 0 || !fetched.hasMore;
    };
    // Page back until the history meets what is stored.
    while (!joined()) {
        if (page == catchUpPageLimit) {
            logEvent(kChatSyncTag, QStringLiteral("会话 ") + id + QStringLiteral(" 补了 ") +
                               QString::number(catchUpPageLimit) +
                               QStringLiteral(" 页仍未接上本地消息，其余由聊天页加载"));
            co_return;
        }
        ++page;
        fetched = co_await guard(parts_.messages.loadPage(id, conversation.isGroup, page,
                                                          std::nullopt, session, joinsAt));
    }
}

QCoro::Task<bool> LiveChatSyncService::handleIncoming(WsEvent frame, bool alert)
{
    const OwnerGuard guard(this);
    const SerialTurns::Turn turn = co_await turns_.take();
    // A call that waited for its turn may find the window gone.
    guard.check();
    co_return co_await applyIncoming(std::move(frame), alert);
}

QCoro::Task<> LiveChatSyncService::applyInTurn(WsEvent frame)
{
    const OwnerGuard guard(this);
    const SerialTurns::Turn turn = co_await turns_.take();
    // A frame that waited for its turn may find the window gone.
    guard.check();
    co_await apply(frame);
}

QCoro::Task<> LiveChatSyncService::apply(const WsEvent& frame)
{
    const QString& type = frame.type;
    if (type == kSimple || type == kGroup)
        co_await applyIncoming(frame, true);
    else if (type == kIsOnline)
        co_await onOnline(frame);
    else if (type == kSetChatTop)
        co_await onSetChatTop(frame);
    else if (type == kSetIsNotice)
        co_await onSetIsNotice(frame);
    else if (type == kUndoMessage)
        co_await onUndo(frame);
    else if (type == kAppendContact)
        co_await onAppendContact(frame);
    else if (type == kAddGroup)
        co_await onAddGroup(frame);
    else if (type == kEditGroupName)
        co_await onEditGroupName(frame);
    else if (type == kRemoveGroup)
        co_await onRemoveGroup(frame);
    else if (type == kRemoveUser)
        co_await onRemoveUser(frame);
}

QCoro::Task<bool> LiveChatSyncService::applyIncoming(WsEvent frame, bool alert)
{
    const OwnerGuard guard(this);
    const QJsonObject& data = frame.data;
    if (data.isEmpty()) {
        logEvent(kChatSyncTag,
                 frame.type + QStringLiteral(" 事件没有 data 字段：") + compactFrameText(frame.object));
        co_return false;
    }
    const SessionState state = parts_.session.state();
    const QString me = state.user ? state.user->id : QString();

    const QString conversationId = Message::conversationIdFor(data, me);
    if (conversationId.isEmpty()) {
        logEvent(kChatSyncTag, QStringLiteral("消息没有归属会话，已跳过：") + compactFrameText(data));
        co_return false;
    }
    const std::optional<qint64> serverId = serverIdOf(data);
    const QString messageId = asText(data.value(QStringLiteral("msg_id")));
    QString type = asText(data.value(QStringLiteral("type")));
    if (type.isEmpty())
        type = Message::defaultType;

    const Message message = Message::fromServerJson(data, conversationId);
    if (beforeWrite_)
        co_await guard(beforeWrite_(message));
    const QJsonObject contactInfo = asMap(data.value(QStringLiteral("contactInfo")));
    // The list's marks do not change while this frame holds its turn: whether
    // the message counts is known before the write, and its count goes into
    // the same write of the store (one hop to the worker, and one run of the
    // watches, instead of three). Below, a count that could not be made there
    // (a conversation without a row) is made as its own writes.
    auto counted = std::make_shared<ConversationRepository::IncomingCount>();
    std::function<void(SqlConnection&)> countInWrite;
    // A message older than the chat's last read report is stored read and
    // counts nothing, as the server counts it.
    const bool readBefore = parts_.messages.reportedRead(message);
    if (conversationId != kSystemConversation && !listed(message) && !readBefore)
        countInWrite = [counter = parts_.conversations.incomingCounter(message, me, contactInfo),
                        counted](SqlConnection& c) { *counted = counter(c); };
    // The write decides: a copy of a stored message merges into its row and
    // makes none.
    const bool added =
        co_await guard(parts_.messages.saveOne(message, std::move(countInWrite)));
    if (!added) {
        logEvent(kChatSyncTag, QStringLiteral("重复推送，跳过：") + serverIdText(serverId) +
                           QStringLiteral(" / ") + messageId);
        co_return false;
    }

    if (conversationId == kSystemConversation) {
        if (alert)
            announcements_.push(std::nullopt, message, me, state.setting);
        co_return true;
    }

    if (readBefore)
        co_return true;
    if (listed(message)) {
        // A late copy of a message the written list already counted: the
        // conversation shows it (or something newer) and counts it.
        logEvent(kChatSyncTag, conversationId + QStringLiteral(" 收到 ") + type +
                           QStringLiteral(" 消息（会话列表已计入）"));
        co_return true;
    }
    if (!listed_.contains(conversationId) && message.serverId &&
        !liveSince_.contains(conversationId))
        liveSince_.insert(conversationId, *message.serverId);
    co_await guard(count(message, contactInfo, alert, std::move(counted)));
    co_return true;
}

QCoro::Task<> LiveChatSyncService::count(
    Message message, QJsonObject contactInfo, bool alert,
    std::shared_ptr<const ConversationRepository::IncomingCount> written)
{
    const OwnerGuard guard(this);
    const SessionState state = parts_.session.state();
    const QString me = state.user ? state.user->id : QString();
    const QString& conversationId = message.conversationId;
    std::optional<Conversation> conversation;
    if (written && written->counted) {
        if (written->error)
            std::rethrow_exception(written->error);
        conversation = written->conversation;
    } else {
        if (!contactInfo.isEmpty())
            co_await guard(parts_.conversations.ensureFromContactInfo(contactInfo));
        conversation = co_await guard(parts_.conversations.applyIncomingMessage(message, me));
    }
    co_await guard(parts_.hidden.show(conversationId));
    logEvent(kChatSyncTag, conversationId + QStringLiteral(" 收到 ") + message.type + QStringLiteral(" 消息"));
    if (alert)
        announcements_.push(std::move(conversation), std::move(message), me, state.setting);
}

QCoro::Task<> LiveChatSyncService::countPage(QList<Message> added)
{
    const OwnerGuard guard(this);
    // In a turn, like a frame: a list written meanwhile decides with its
    // own marks, and a frame of the same message has found it stored.
    const SerialTurns::Turn turn = co_await turns_.take();
    guard.check();
    // Pages come newest first; they count in the server's order, so that the
    // newest ends as the preview.
    std::stable_sort(added.begin(), added.end(), [](const Message& a, const Message& b) {
        return a.serverId.value_or(0) != b.serverId.value_or(0)
                   ? a.serverId.value_or(0) < b.serverId.value_or(0)
                   : a.sendTime < b.sendTime;
    });
    for (const Message& message : std::as_const(added)) {
        // A page only counts against a written list, or after the first
        // counted frame of a chat begun since: otherwise (a removed chat, say)
        // it is history, and the next list counts what is unread.
        if (message.conversationId == kSystemConversation || !pageCounts(message))
            continue;
        // Reported read since it was stored (the open chat read its page):
        // the server counts it read.
        if (parts_.messages.reportedRead(message))
            continue;
        co_await guard(count(message, {}, true));
    }
}

QCoro::Task<> LiveChatSyncService::onOnline(WsEvent frame)
{
    const OwnerGuard guard(this);
    QString id = asText(frame.data.value(QStringLiteral("id")));
    if (id.isEmpty())
        id = asText(frame.top(QStringLiteral("id")));
    if (id.isEmpty())
        co_return;
    const bool online = asBool(frame.data.value(QStringLiteral("is_online")));
    co_await guard(parts_.conversations.setOnline(id, online ? 1 : 0));
    co_await guard(parts_.contacts.setOnline(id, online ? 1 : 0));
    CallPeerPresence& calls = parts_.calls();
    if (online)
        calls.peerOnline(id);
    else
        calls.peerOffline(id);
}

QCoro::Task<> LiveChatSyncService::onSetChatTop(WsEvent frame)
{
    const OwnerGuard guard(this);
    const QString id = asText(frame.data.value(QStringLiteral("id")));
    if (id.isEmpty())
        co_return;
    ConversationRepository::ServerPatch patch;
    patch.isTop = asInt(frame.data.value(QStringLiteral("is_top")), 0);
    co_await guard(parts_.conversations.applyServerPatch(id, patch));
}

QCoro::Task<> LiveChatSyncService::onSetIsNotice(WsEvent frame)
{
    const OwnerGuard guard(this);
    const QString id = asText(frame.data.value(QStringLiteral("id")));
    if (id.isEmpty())
        co_return;
    ConversationRepository::ServerPatch patch;
    patch.isNotice = asInt(frame.data.value(QStringLiteral("is_notice")), 1);
    co_await guard(parts_.conversations.applyServerPatch(id, patch));
}

QCoro::Task<> LiveChatSyncService::onUndo(WsEvent frame)
{
    const OwnerGuard guard(this);
    const QJsonObject& data = frame.data;
    const QString conversationId = Message::conversationIdFor(data, myId());
    if (conversationId.isEmpty())
        co_return;
    const QString content = asText(data.value(QStringLiteral("content")));
    co_await guard(parts_.messages.applyUndo(
        content.isEmpty() ? std::nullopt : std::optional<QString>(content), conversationId,
        asText(data.value(QStringLiteral("msg_id"))), serverIdOf(data)));
    logEvent(kChatSyncTag, QStringLiteral("收到撤回通知：") + conversationId);
}

QCoro::Task<> LiveChatSyncService::onAppendContact(WsEvent frame)
{
    const OwnerGuard guard(this);
    if (frame.data.isEmpty())
        co_return;
    co_await guard(parts_.contacts.upsertFromServer(frame.data));
    co_await guard(parts_.conversations.ensureFromContactInfo(frame.data));
}

QCoro::Task<> LiveChatSyncService::onAddGroup(WsEvent frame)
{
    const OwnerGuard guard(this);
    const QString id = asText(frame.data.value(QStringLiteral("id")));
    if (id.isEmpty())
        co_return;
    QJsonObject group = frame.data;
    group.insert(QStringLiteral("is_group"),
                 asInt(frame.data.value(QStringLiteral("is_group")), 1));
    co_await guard(parts_.contacts.upsertFromServer(group));
    co_await guard(parts_.conversations.upsert(Conversation::fromServerJson(group)));
    co_await guard(bindGroupClient(id));
}

QCoro::Task<> LiveChatSyncService::onEditGroupName(WsEvent frame)
{
    const OwnerGuard guard(this);
    const QString id = asText(frame.data.value(QStringLiteral("id")));
    const QString name = asText(frame.data.value(QStringLiteral("displayName")));
    if (id.isEmpty() || name.isEmpty())
        co_return;
    co_await guard(parts_.contacts.rename(id, name));
    ConversationRepository::ServerPatch patch;
    patch.displayName = name;
    co_await guard(parts_.conversations.applyServerPatch(id, patch));
}

QCoro::Task<> LiveChatSyncService::onRemoveGroup(WsEvent frame)
{
    const OwnerGuard guard(this);
    QJsonValue value = frame.data.value(QStringLiteral("group_id"));
    if (value.isNull() || value.isUndefined())
        value = frame.data.value(QStringLiteral("id"));
    const QString id = asText(value);
    if (id.isEmpty())
        co_return;
    co_await guard(dropGroup(id));
}

QCoro::Task<> LiveChatSyncService::onRemoveUser(WsEvent frame)
{
    const OwnerGuard guard(this);
    const QString userId = asText(frame.data.value(QStringLiteral("user_id")));
    const QString groupId = asText(frame.data.value(QStringLiteral("group_id")));
    // Another member leaving changes nothing here.
    if (userId.isEmpty() || groupId.isEmpty() || userId != myId())
        co_return;
    co_await guard(dropGroup(groupId));
    logEvent(logtag::contacts, QStringLiteral("已被移出群聊：") + groupId);
}

QCoro::Task<> LiveChatSyncService::dropGroup(QString groupId)
{
    const OwnerGuard guard(this);
    co_await guard(parts_.contacts.remove(groupId));
    co_await guard(parts_.conversations.removeLocal(groupId));
}

QCoro::Task<> LiveChatSyncService::bindGroupClient(QString groupId)
{
    const OwnerGuard guard(this);
    if (groupId.isEmpty())
        co_return;
    const QString clientId = parts_.ws.clientId().value_or(QString());
    if (clientId.isEmpty()) {
        logEvent(logtag::contacts, u"还没有 client_id，跳过 bindGroup（下次连上时会重新对齐）");
        co_return;
    }
    try {
        co_await guard(
            parts_.auth.bindGroup(QJsonObject{{QStringLiteral("client_id"), clientId}, {QStringLiteral("group_id"), groupId}}));
    } catch (const ApiException& e) {
        logEvent(logtag::contacts, QStringLiteral("bindGroup 失败：") + e.message());
    }
}

QCoro::Task<> LiveChatSyncService::onLoggedOut()
{
    const OwnerGuard guard(this);
    // Conversations and messages stay: the session service wipes them when
    // another user signs in.
    listed_.clear();
    storedAtList_.clear();
    liveSince_.clear();
    co_await guard(parts_.contacts.clear());
}

} // namespace tessaro
