/*
 * Answers user lookups and message searches from the session state's users and the chat state's
 * messages, read afresh on each request and left unchanged. The constructor puts each handler
 * behind the session's authorization and notes its path, and the destructor takes the routes down
 * from those notes. messageList() passes a request either to recordSearch() or to the chat state's
 * own paging. recordSearch() and context() both get their messages from conversation(), which also
 * decides whether the user may see them. Stored messages run oldest first, so both walk them
 * backwards to answer.
 */
#include "fake_search_state.h"

#include "core/util/json_value.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_state_helpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace tessaro::test {

namespace {

// A numeric user id goes out as a JSON number, as the real server sends it.
QJsonValue searchIdJson(const QString& id)
{
    // Eighteen digits fit in a qint64 whatever they are, while nineteen may not, so a longer id
    // stays a string. "42" goes out as the number 42, "u42" and an empty id as text.
    bool numeric = !id.isEmpty() && id.size() <= 18;
    for (QChar c : id)
        numeric = numeric && c.isDigit();
    return numeric ? QJsonValue(id.toLongLong()) : QJsonValue(id);
}

QString searchDisplayName(const FakeUser& user)
{
    return user.realname.isEmpty() ? user.account : user.realname;
}

bool containsFolded(const QString& text, const QString& needle)
{
    return text.contains(needle, Qt::CaseInsensitive);
}

} // namespace

FakeSearchState::FakeSearchState(FakeMessagingServer& server, FakeSessionState& session,
                                 FakeChatState& chat, QObject* parent)
    : QObject(parent), server_(server), session_(&session), chat_(&chat)
{
    // Noting the path together with adding the route keeps paths_ complete, so no handler is left
    // behind pointing at a destroyed object.
    const auto route = [this](QStringView path, FakeSessionState::AuthorizedHandler handler) {
        paths_.append(path.toString());
        session_->addAuthorizedRoute(path.toString(), std::move(handler));
    };
    route(searchUserPath,
          [this](const RecordedRequest& r, const FakeUser& u) { return searchUser(r, u); });
    route(userInfoPath,
          [this](const RecordedRequest& r, const FakeUser& u) { return userInfo(r, u); });
    route(contextPath,
          [this](const RecordedRequest& r, const FakeUser& u) { return context(r, u); });
    // Replaces the chat state's handler on this path, so the chat state has to have added its own
    // before this runs.
    route(messageListPath,
          [this](const RecordedRequest& r, const FakeUser& u) { return messageList(r, u); });
}

FakeSearchState::~FakeSearchState()
{
    // The routes capture this object; the server may outlive it.
    for (const QString& path : std::as_const(paths_))
        server_.removeRoute(path);
    // Has to follow the loop above, which removes the shared history path as well. Both pointers
    // turn null when their object is destroyed, and with either one gone there is no path to give
    // back.
    if (session_ && chat_) {
        // The handler captures the guarded chat pointer and not this object, which is about to go.
        // It tests the pointer on each request, because the chat state may be destroyed while the
        // route still stands.
        session_->addAuthorizedRoute(
            messageListPath.toString(),
            [chat = chat_](const RecordedRequest& r, const FakeUser& u) {
                return chat ? chat->historyPage(r, u)
                            : refused(QStringLiteral("会话不存在"),
                                      QStringLiteral("Conversation not found"));
            });
    }
}

// ---- users

FakeReply FakeSearchState::searchUser(const RecordedRequest& request, const FakeUser& user) const
{
    const QString keyword = asText(bodyOf(request).value(u"keywords")).trimmed();
    QJsonArray rows;
    // Every string contains the empty one, so without this return a blank keyword would list all
    // other users.
    if (keyword.isEmpty())
        return FakeReply::ok(rows);
    for (const FakeUser& other : session_->users()) {
        if (other.id == user.id)
            continue;
        // A match in either the account or the real name is enough, and case does not matter.
        if (!containsFolded(other.account, keyword) && !containsFolded(other.realname, keyword))
            continue;
        // Here "friend" is a plain 1 or 0, while userInfo() sends an object or null under the same
        // key.
        rows.append(QJsonObject{
            {"user_id", searchIdJson(other.id)},
            {"realname", other.realname},
            {"account", other.account},
            {"avatar", other.userInfo.value(u"avatar").toString()},
            {"friend", chat_->areFriends(user.id, other.id) ? 1 : 0},
        });
    }
    return FakeReply::ok(rows);
}

FakeReply FakeSearchState::userInfo(const RecordedRequest& request, const FakeUser& user) const
{
    const QString id = asText(bodyOf(request).value(u"user_id"));
    const std::optional<FakeUser> other = session_->user(id);
    if (!other)
        return refused(QStringLiteral("用户不存在"), QStringLiteral("User not found"));
    const QString avatar = other->userInfo.value(u"avatar").toString();
    const bool friends = chat_->areFriends(user.id, other->id);
    const QString groupId = asText(bodyOf(request).value(u"group_id"));
    // The source is asked only when one is set and the request names a group. An empty object,
    // whether from here or from the source, goes out as null in "groupInfo".
    const QJsonObject group =
        groupInfo_ && !groupId.isEmpty() ? groupInfo_(groupId, user.id, other->id) : QJsonObject();
    const QString nickname = chat_->nicknameOf(user.id, other->id);
    // A user without a stored "sex" is sent as -1, which keeps "not given" apart from a stored 0.
    const FakeReply reply = FakeReply::ok(QJsonObject{
        {"user_id", searchIdJson(other->id)},
        {"realname", other->realname},
        {"account", other->account},
        {"avatar", avatar},
        {"motto", other->userInfo.value(u"motto")},
        {"sex", other->userInfo.contains(u"sex") ? other->userInfo.value(u"sex") : QJsonValue(-1)},
        {"location", other->userInfo.value(u"location")},
        {"groupInfo", group.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(group)},
        {"friend", friends ? QJsonValue(QJsonObject{{"friend_id", searchIdJson(other->id)},
                                                    {"nickname", nickname}})
                           : QJsonValue(QJsonValue::Null)},
        {"contactInfo",
         QJsonObject{
             {"id", searchIdJson(other->id)},
             {"displayName", searchDisplayName(*other)},
             {"avatar", avatar},
             {"is_group", 0},
             {"is_top", 0},
             {"is_notice", 1},
             {"unread", 0},
         }},
    });
    // The reply is already built at this point, so a held one shows the user as they were when the
    // request came in, not when it is released.
    return heldUsers_.contains(other->id) ? reply.heldUntilReleased() : reply;
}

// ---- messages

bool FakeSearchState::sees(const QString& userId, const FakeChatState::Message& message) const
{
    // Membership is looked up at the time of the request: a user who has left the group no longer
    // sees its messages, even those sent while a member.
    if (message.isGroup) {
        const auto group = chat_->group(message.toContactId);
        return group && group->members.contains(userId);
    }
    return message.fromUserId == userId || message.toContactId == userId;
}

std::optional<QList<FakeChatState::Message>>
FakeSearchState::conversation(const QString& userId, const QString& conversationId) const
{
    // The prefix of the id alone decides between a group and a peer, so a user id must not begin
    // with it.
    const bool isGroup = conversationId.startsWith(FakeChatState::groupPrefix);
    if (isGroup) {
        const auto group = chat_->group(conversationId);
        if (!group || !group->members.contains(userId))
            return std::nullopt;
    } else if (conversationId == userId || !session_->user(userId) ||
               !session_->user(conversationId)) {
        // No conversation with oneself or with an unknown user. This differs from a valid pair
        // that has not written yet, which gets an empty list and so an empty page instead of a
        // refusal.
        return std::nullopt;
    }
    QList<FakeChatState::Message> found;
    for (const FakeChatState::Message& m : chat_->messages()) {
        // A direct conversation is the messages of both directions between the two users. The
        // isGroup test keeps group messages out of it.
        const bool belongs =
            isGroup ? m.isGroup && m.toContactId == conversationId
                    : !m.isGroup && ((m.fromUserId == userId && m.toContactId == conversationId) ||
                                     (m.fromUserId == conversationId && m.toContactId == userId));
        if (belongs)
            found.append(m);
    }
    return found;
}

FakeReply FakeSearchState::messageList(const RecordedRequest& request, const FakeUser& user) const
{
    // The presence of the key decides, not its value: a request with an empty "keywords" is still
    // a search, and lists the conversation filtered by type alone.
    if (bodyOf(request).contains(QLatin1String("keywords")))
        return recordSearch(request, user);
    return chat_->historyPage(request, user);
}

FakeReply FakeSearchState::recordSearch(const RecordedRequest& request, const FakeUser& user) const
{
    const QJsonObject body = bodyOf(request);
    const auto all = conversation(user.id, asText(body.value(u"toContactId")));
    if (!all)
        return refused(QStringLiteral("会话不存在"), QStringLiteral("Conversation not found"));
    const QString keyword = asText(body.value(u"keywords")).trimmed();
    const QString type = asText(body.value(u"type"));
    // A limit of 0 or less becomes 10, and one of 500 is cut to 100.
    qint64 limit = asInt(body.value(u"limit"));
    if (limit <= 0)
        limit = defaultPageSize;
    limit = std::min<qint64>(limit, maxPageSize);
    // Pages count from 1, and a page of 0 or below is read as the first.
    const qint64 page = std::max<qint64>(asInt(body.value(u"page"), 1), 1);

    // Newest first, recalled messages left out.
    QList<const FakeChatState::Message*> hits;
    for (auto it = all->crbegin(); it != all->crend(); ++it) {
        if (it->undone)
            continue;
        // An empty type and "all" both switch this filter off.
        if (!type.isEmpty() && type != QLatin1String("all") && it->type != type)
            continue;
        if (!keyword.isEmpty() && !containsFolded(it->content, keyword))
            continue;
        // Points into the list held by "all", which stays unchanged until the rows are built.
        hits.append(&*it);
    }
    QJsonArray rows;
    // With 25 hits and a limit of 10, page 2 starts at index 10 and takes 10 rows, page 3 starts
    // at 20 and takes the last 5, and page 4 starts past the end and is empty.
    for (qint64 i = (page - 1) * limit; i < hits.size() && rows.size() < limit; ++i)
        rows.append(chat_->messageMap(*hits.at(i), user.id));
    // The second argument is the number of hits over all pages, not the rows in this one.
    return FakeReply::ok(rows, hits.size());
}

FakeReply FakeSearchState::context(const RecordedRequest& request, const FakeUser& user) const
{
    const QJsonObject body = bodyOf(request);
    const QString msgId = asText(body.value(u"msg_id"));
    const QList<FakeChatState::Message>& messages = chat_->messages();
    const auto anchor = std::find_if(messages.cbegin(), messages.cend(), [&](const auto& m) {
        return !msgId.isEmpty() && m.msgId == msgId && sees(user.id, m);
    });
    // A message that does not exist and one the user may not see get the same empty answer.
    if (anchor == messages.cend())
        return FakeReply::ok(QJsonArray{});
    // The id under which this user knows the conversation: the group, or in a direct chat
    // whichever side is not the user. conversation() expects exactly this form.
    const QString owner = anchor->isGroup                 ? anchor->toContactId
                          : anchor->fromUserId == user.id ? anchor->toContactId
                                                          : anchor->fromUserId;
    const QList<FakeChatState::Message> all =
        conversation(user.id, owner).value_or(QList<FakeChatState::Message>{});
    // The anchor's position in the whole message list is of no use here, so it is looked up again
    // in the conversation. If that came back empty, the position is 0 and each window below is
    // empty too.
    const qsizetype at = std::distance(
        all.cbegin(),
        std::find_if(all.cbegin(), all.cend(), [&](const auto& m) { return m.id == anchor->id; }));
    // The window runs from "from" up to but not including "to". With the anchor at 7 of 20
    // messages, direction 1 gives 2 to 6, direction 2 gives 8 to 12, and anything else gives 2 to
    // 12 with the anchor included. At the ends of the list the window is cut short, not shifted.
    qsizetype from = at;
    qsizetype to = at + 1;
    switch (asInt(body.value(u"direction"))) {
    case 1:
        from = std::max<qsizetype>(at - contextSpan, 0);
        to = at;
        break;
    case 2:
        from = at + 1;
        to = std::min<qsizetype>(at + 1 + contextSpan, all.size());
        break;
    default:
        from = std::max<qsizetype>(at - contextSpan, 0);
        to = std::min<qsizetype>(at + 1 + contextSpan, all.size());
        break;
    }
    // Newest first, as every page of this server.
    QJsonArray rows;
    for (qsizetype i = to - 1; i >= from; --i)
        rows.append(chat_->messageMap(all.at(i), user.id));
    return FakeReply::ok(rows);
}

} // namespace tessaro::test
