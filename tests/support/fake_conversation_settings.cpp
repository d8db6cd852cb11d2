/*
 * Answers the pin, mute and delete requests for conversations and adds the results to each
 * conversation list. The constructor puts the three routes behind one wrapper, which first gives
 * out a planned refusal, otherwise runs the handler and then reports the state as changed.
 * Handlers check that the user may have the conversation before they touch the pin and mute sets
 * or the deletion marks, which share one key of user and conversation. The chat state calls back
 * into the view function, which reads those marks, drops deleted chats and writes the flags into
 * the remaining entries.
 */
#include "fake_conversation_settings.h"

#include "core/util/json_value.h"
#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_state_helpers.h"

#include <algorithm>

namespace tessaro::test {

namespace {

// The newline keeps the two ids apart: without it, user "1" with conversation "23" and user "12"
// with conversation "3" would share the key "123".
QString settingKey(const QString& userId, const QString& conversationId)
{
    return userId + QLatin1Char('\n') + conversationId;
}

} // namespace

FakeConversationSettings::FakeConversationSettings(FakeMessagingServer& server,
                                                   FakeSessionState& session, FakeChatState& chats)
    : server_(server), session_(session), chats_(chats)
{
    const auto route = [this](QStringView path, FakeReply (FakeConversationSettings::*handler)(
                                                    const RecordedRequest&, const FakeUser&)) {
        paths_.append(path.toString());
        session_.addAuthorizedRoute(
            path.toString(),
            [this, path = path.toString(), handler](const RecordedRequest& r, const FakeUser& u) {
                // take() removes the refusal as it is used, so it hits one request only. The
                // handler does not run, and neither does the change report.
                if (refuseNext_.contains(path))
                    return refused(refuseNext_.take(path));
                const FakeReply reply = (this->*handler)(r, u);
                // The handlers do not report changes themselves, so this does it for all three. It
                // also runs when a handler refused and nothing changed.
                keptChanged(keptAll);
                return reply;
            });
    };
    route(setChatTopPath, &FakeConversationSettings::setTop);
    route(isNoticePath, &FakeConversationSettings::setNotice);
    route(delChatPath, &FakeConversationSettings::deleteChat);
    chats_.setListView(
        [this](const QString& userId, const QJsonArray& list) { return view(userId, list); });
}

// The list view and the routes hold a pointer to this object, so both are withdrawn here. That
// uses chats_ and server_, which is why they must still exist at this point.
FakeConversationSettings::~FakeConversationSettings()
{
    chats_.setListView({});
    for (const QString& path : std::as_const(paths_))
        server_.removeRoute(path);
}

bool FakeConversationSettings::isTop(const QString& userId, const QString& conversationId) const
{
    return pinned_.contains(settingKey(userId, conversationId));
}

bool FakeConversationSettings::isNotice(const QString& userId, const QString& conversationId) const
{
    return !muted_.contains(settingKey(userId, conversationId));
}

QStringList FakeConversationSettings::listedIds(const QString& userId) const
{
    QStringList ids;
    for (const QJsonValue& entry : chats_.conversationList(userId))
        ids << asText(entry.toObject().value(u"id"));
    return ids;
}

// There is one slot per path: a second call before the next request replaces the first message.
void FakeConversationSettings::refuseNext(QStringView path, const QString& message)
{
    refuseNext_.insert(path.toString(), message);
}

// A group counts only for its members. Any other id is taken as the other user of a one-to-one
// chat, who must exist and not be the user; friendship is not asked for.
bool FakeConversationSettings::knows(const QString& userId, const QString& conversationId) const
{
    if (const auto group = chats_.group(conversationId))
        return group->members.contains(userId);
    return conversationId != userId && session_.user(conversationId).has_value();
}

// A one-to-one message names its receiver, so both directions are matched: with message 5 from A
// to B and 8 from B to A, the result is 8 for either user. In a group the user id plays no part,
// and undone messages count too.
qint64 FakeConversationSettings::newestMessage(const QString& userId,
                                               const QString& conversationId) const
{
    qint64 newest = 0;
    for (const FakeChatState::Message& m : chats_.messages()) {
        const bool inIt = m.isGroup
                              ? m.toContactId == conversationId
                              : (m.fromUserId == userId && m.toContactId == conversationId) ||
                                    (m.fromUserId == conversationId && m.toContactId == userId);
        if (inIt)
            newest = std::max(newest, m.id);
    }
    return newest;
}

// Unlike the route of the same name, this does not check that the user knows the conversation, and
// it has to report the change itself because no route wrapper runs around it.
void FakeConversationSettings::setTop(const QString& userId, const QString& conversationId,
                                      bool pinned)
{
    if (pinned)
        pinned_.insert(settingKey(userId, conversationId));
    else
        pinned_.remove(settingKey(userId, conversationId));
    keptChanged(keptAll);
}

void FakeConversationSettings::setMuted(const QString& userId, const QString& conversationId,
                                        bool muted)
{
    if (muted)
        muted_.insert(settingKey(userId, conversationId));
    else
        muted_.remove(settingKey(userId, conversationId));
    keptChanged(keptAll);
}

FakeReply FakeConversationSettings::setTop(const RecordedRequest& request, const FakeUser& user)
{
    const QJsonObject body = bodyOf(request);
    const QString id = asText(body.value(u"id"));
    if (!knows(user.id, id))
        return refused(QStringLiteral("会话不存在"), QStringLiteral("Conversation not found"));
    // Only 1 pins; 0, another number or a missing field unpins.
    if (asInt(body.value(u"is_top")) == 1)
        pinned_.insert(settingKey(user.id, id));
    else
        pinned_.remove(settingKey(user.id, id));
    return FakeReply::ok();
}

FakeReply FakeConversationSettings::setNotice(const RecordedRequest& request, const FakeUser& user)
{
    const QJsonObject body = bodyOf(request);
    const QString id = asText(body.value(u"id"));
    if (!knows(user.id, id))
        return refused(QStringLiteral("会话不存在"), QStringLiteral("Conversation not found"));
    // A request without the field counts as 1, so it turns notifications on. Only an explicit 0
    // mutes.
    if (asInt(body.value(u"is_notice"), 1) == 0)
        muted_.insert(settingKey(user.id, id));
    else
        muted_.remove(settingKey(user.id, id));
    return FakeReply::ok();
}

FakeReply FakeConversationSettings::deleteChat(const RecordedRequest& request, const FakeUser& user)
{
    const QString id = asText(bodyOf(request).value(u"id"));
    if (!knows(user.id, id))
        return refused(QStringLiteral("会话不存在"), QStringLiteral("Conversation not found"));
    const QString key = settingKey(user.id, id);
    // No message is removed. The newest id is stored as a mark that view compares with, and
    // deleting the chat again moves the mark up to the newest id of that time.
    deletedAt_.insert(key, newestMessage(user.id, id));
    pinned_.remove(key);
    muted_.remove(key);
    chats_.markRead(user.id, id);
    return FakeReply::ok();
}

QJsonArray FakeConversationSettings::view(const QString& userId, const QJsonArray& list) const
{
    QJsonArray shaped;
    for (const QJsonValue& entry : list) {
        QJsonObject map = entry.toObject();
        const QString id = asText(map.value(u"id"));
        const QString key = settingKey(userId, id);
        const auto deleted = deletedAt_.constFind(key);
        // A chat deleted when its newest message was 8 stays hidden while that is still 8 and
        // returns with message 9. A chat deleted while empty has the mark 0 and stays hidden until
        // its first message, as 0 <= 0. The mark itself is left in place when the chat returns.
        if (deleted != deletedAt_.constEnd() && newestMessage(userId, id) <= *deleted)
            continue;
        map.insert(QLatin1String("is_top"), isTop(userId, id) ? 1 : 0);
        map.insert(QLatin1String("is_notice"), isNotice(userId, id) ? 1 : 0);
        shaped.append(map);
    }
    return shaped;
}

} // namespace tessaro::test
