/*
 * Runs friend applications from sending to answer, and lets friends be deleted or given a remark
 * name. Requests reach the handlers through routes for signed-in users; sending and answering go
 * through the same public functions a test can call directly. Applications and blacklists are
 * stored here, while friendships and remark names belong to the chat state, which is told when an
 * application is accepted or a friend is deleted or renamed. An application starts as pending and
 * is answered at most once.
 */
#include "fake_friend_state.h"

#include "core/util/json_value.h"
#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_state_helpers.h"

#include <QJsonArray>
#include <algorithm>

namespace tessaro::test {

namespace {

// A numeric id goes out as a JSON number, as the real server sends it.
QJsonValue friendIdJson(const QString& id)
{
    return QJsonValue::fromVariant(idValue(id));
}

} // namespace

FakeFriendState::FakeFriendState(FakeMessagingServer& server, FakeSessionState& session,
                                 FakeChatState& chat, QObject* parent)
    : QObject(parent), server_(server), session_(session), chat_(chat)
{
    const auto route = [this](QStringView path, FakeSessionState::AuthorizedHandler handler) {
        paths_.append(path.toString());
        session_.addAuthorizedRoute(path.toString(), std::move(handler));
    };
    route(indexPath, [this](const RecordedRequest& r, const FakeUser& u) { return index(r, u); });
    route(updatePath, [this](const RecordedRequest& r, const FakeUser& u) { return update(r, u); });
    route(addPath, [this](const RecordedRequest& r, const FakeUser& u) { return add(r, u); });
    route(delPath, [this](const RecordedRequest& r, const FakeUser& u) { return del(r, u); });
    route(nicknamePath,
          [this](const RecordedRequest& r, const FakeUser& u) { return setNickname(r, u); });
}

FakeFriendState::~FakeFriendState()
{
    // The routes capture this object; the server and the session may outlive it.
    for (const QString& path : std::as_const(paths_))
        server_.removeRoute(path);
}

// Ids count up from the start value of nextId_, so 0 is free to mean failure. Sending again to the
// same user adds another application with its own id; neither an earlier one nor an existing
// friendship is looked at.
qint64 FakeFriendState::apply(const QString& fromUserId, const QString& toUserId,
                              const QString& remark)
{
    if (fromUserId == toUserId || !session_.user(fromUserId) || !session_.user(toUserId))
        return 0;
    Apply apply;
    apply.id = nextId_++;
    apply.fromUserId = fromUserId;
    apply.toUserId = toUserId;
    apply.remark = remark;
    applies_.append(apply);
    keptChanged(keptAll);
    // Emitted last, when the application is already in the list, so a slot that is called directly
    // can look it up or answer it. The arguments do not refer into applies_.
    emit applied(apply.id, fromUserId, toUserId);
    return apply.id;
}

bool FakeFriendState::answer(qint64 id, bool accept)
{
    const auto found = std::find_if(applies_.begin(), applies_.end(),
                                    [id](const Apply& apply) { return apply.id == id; });
    // Only a pending application can be answered, so a second answer changes neither the status
    // nor the friendship.
    if (found == applies_.end() || found->status != pendingStatus)
        return false;
    found->status = accept ? acceptedStatus : refusedStatus;
    keptChanged(keptAll);
    if (accept)
        chat_.addFriends(found->fromUserId, found->toUserId);
    return true;
}

std::optional<FakeFriendState::Apply> FakeFriendState::application(qint64 id) const
{
    for (const Apply& apply : applies_) {
        if (apply.id == id)
            return apply;
    }
    return std::nullopt;
}

int FakeFriendState::pendingCount(const QString& userId) const
{
    return int(std::count_if(applies_.cbegin(), applies_.cend(), [&](const Apply& apply) {
        return apply.toUserId == userId && apply.status == pendingStatus;
    }));
}

// An unknown user gives an empty object, not null, so the block is an object either way.
QJsonObject FakeFriendState::userBlock(const QString& userId) const
{
    const std::optional<FakeUser> user = session_.user(userId);
    if (!user)
        return {};
    // An empty real name goes out as null, while "name" carries the account.
    return QJsonObject{
        {"user_id", friendIdJson(user->id)},
        {"realname", user->realname.isEmpty() ? QJsonValue(QJsonValue::Null) : user->realname},
        {"name", user->account},
        {"avatar", user->userInfo.value(u"avatar").toString()},
    };
}

// is_mine 1 lists the user's own applications with the receiver in
// "user_id_info" ("create_user_info" null); anything else lists those the user
// received with the applicant in "create_user_info".
FakeReply FakeFriendState::index(const RecordedRequest& request, const FakeUser& user) const
{
    const QJsonObject body = bodyOf(request);
    const bool mine = asInt(body.value(u"is_mine"), 0) == 1;
    // Out-of-range values are moved to the nearest allowed one: page 0 becomes 1, and a limit of
    // 500 becomes 100.
    const qint64 page = std::max<qint64>(1, asInt(body.value(u"page"), 1));
    const qint64 limit =
        std::clamp<qint64>(asInt(body.value(u"limit"), defaultPageSize), 1, maxPageSize);

    // The pointers refer into applies_, which does not change during this call. Applications are
    // appended as they are made, so walking backwards puts the newest first.
    QList<const Apply*> listed;
    for (auto it = applies_.crbegin(); it != applies_.crend(); ++it) {
        if ((mine ? it->fromUserId : it->toUserId) == user.id)
            listed.append(&*it);
    }
    QJsonArray rows;
    // With 25 applications and a limit of 10, page 2 takes indexes 10 to 19, page 3 takes 20 to
    // 24, and page 4 starts at 30 and stays empty.
    for (qint64 i = (page - 1) * limit; i < listed.size() && i < page * limit; ++i) {
        const Apply& apply = *listed.at(i);
        // Both names carry the application's id, and "friend_id" is the one the update route
        // expects back.
        QJsonObject row{
            {"id", apply.id},
            {"friend_id", apply.id},
            {"status", apply.status},
            {"remark", apply.remark},
        };
        if (mine) {
            row.insert(QStringLiteral("create_user_info"), QJsonValue::Null);
            row.insert(QStringLiteral("user_id_info"), userBlock(apply.toUserId));
        } else {
            row.insert(QStringLiteral("create_user_info"), userBlock(apply.fromUserId));
        }
        rows.append(row);
    }
    // The count covers all matching applications, not just the rows of this page.
    return FakeReply::ok(rows, listed.size());
}

// The checks run in a fixed order and the first that fails decides the reply: an invalid status
// sent for an answered application is refused as already handled.
FakeReply FakeFriendState::update(const RecordedRequest& request, const FakeUser& user)
{
    const QJsonObject body = bodyOf(request);
    const qint64 id = asInt(body.value(u"friend_id"), 0);
    // The fallback is -1 because 0 is a real answer: a request that leaves the status out must not
    // count as declining.
    const qint64 status = asInt(body.value(u"status"), -1);
    const auto found = std::find_if(applies_.begin(), applies_.end(),
                                    [id](const Apply& apply) { return apply.id == id; });
    if (found == applies_.end())
        return refused(QStringLiteral("好友申请不存在"),
                       QStringLiteral("Friend request not found"));
    if (found->toUserId != user.id)
        return refused(QStringLiteral("无权处理这条申请"),
                       QStringLiteral("You cannot handle this request"));
    if (found->status != pendingStatus)
        return refused(QStringLiteral("这条申请已处理过了"),
                       QStringLiteral("This request has already been handled"));
    if (status != acceptedStatus && status != refusedStatus)
        return refused(QStringLiteral("状态不正确"), QStringLiteral("Invalid status"));
    // The checks above cover those in answer, so it succeeds here and its result is not needed.
    answer(id, status == acceptedStatus);
    if (status == acceptedStatus)
        return FakeReply::envelope(
            0, shown(QStringLiteral("已添加好友"), QStringLiteral("Friend added")));
    return FakeReply::envelope(0, shown(QStringLiteral("已拒绝"), QStringLiteral("Declined")));
}

FakeReply FakeFriendState::add(const RecordedRequest& request, const FakeUser& user)
{
    const QJsonObject body = bodyOf(request);
    // The applicant is the signed-in user, whatever the body says. The result 0 also covers an
    // application to oneself, which therefore gets the same "User not found" reply.
    const qint64 id = apply(user.id, asText(body.value(u"user_id")), asText(body.value(u"remark")));
    if (id == 0)
        return refused(QStringLiteral("用户不存在"), QStringLiteral("User not found"));
    return FakeReply::envelope(0,
                               shown(QStringLiteral("申请已发送"), QStringLiteral("Request sent")));
}

} // namespace tessaro::test

namespace tessaro::test {

FakeReply FakeFriendState::del(const RecordedRequest& request, const FakeUser& user)
{
    const QJsonObject body = bodyOf(request);
    const QString other = asText(body.value(u"id"));
    if (!chat_.areFriends(user.id, other))
        return refused(QStringLiteral("对方不是你的好友"),
                       QStringLiteral("This user is not your friend"));
    chat_.removeFriends(user.id, other);
    // Blocking is an extra on top of the removal and goes one way, into the list of the user who
    // deleted. Only this part is reported as changed here, since the friendship is not in this
    // object's kept row.
    if (asInt(body.value(u"is_black"), 0) == 1) {
        blocked_[user.id].append(other);
        keptChanged(keptAll);
    }
    return FakeReply::envelope(0, shown(QStringLiteral("删除成功"), QStringLiteral("Deleted")));
}

FakeReply FakeFriendState::setNickname(const RecordedRequest& request, const FakeUser& user)
{
    const QJsonObject body = bodyOf(request);
    // Here "friend_id" is the friend's user id, whereas in update it is the id of an application.
    const QString other = asText(body.value(u"friend_id"));
    if (!chat_.areFriends(user.id, other))
        return refused(QStringLiteral("对方不是你的好友"),
                       QStringLiteral("This user is not your friend"));
    // The name is set for this user's view of the friend. Surrounding spaces are cut, so a name of
    // spaces only is passed on as empty.
    chat_.setNickname(user.id, other, asText(body.value(u"nickname")).trimmed());
    return FakeReply::envelope(0, shown(QStringLiteral("设置成功"), QStringLiteral("Saved")));
}

} // namespace tessaro::test
