/*
 * Answers the group routes of the fake messaging server, from creating a group to joining one by
 * code. The constructor registers the handlers through route(), which hands each one the request's
 * JSON and the signed-in user and then reports the state as changed. The groups themselves live in
 * chat_: handlers edit a copy and write it back with updateGroup. Managers, mutes, blocks,
 * settings and notices are held here beside them. chat_ in turn asks this object for roles and
 * mutes through two callbacks, which the destructor clears along with the routes.
 */
#include "fake_group_state.h"

#include <QDateTime>

#include "core/util/clock.h"
#include "core/util/json_value.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_state_helpers.h"

#include <QJsonArray>
#include <algorithm>

namespace tessaro::test {

namespace {

constexpr qint64 kSecondsPerDay = 86400;

// How long each of the mute sheet's preset codes mutes, in seconds; none for
// a code the server does not know.
std::optional<qint64> presetSeconds(qint64 preset)
{
    // The codes are not lengths themselves: code 1 gives 600 seconds and code 3 gives 10800. Code
    // 0 also falls to the default, so setNoSpeak tests for it before calling.
    switch (preset) {
    case 1:
        return 10 * 60;
    case 2:
        return 60 * 60;
    case 3:
        return 3 * 60 * 60;
    case 4:
        return kSecondsPerDay;
    default:
        return std::nullopt;
    }
}

// The limit of 18 digits keeps toLongLong in groupIdJson from overflowing, as the largest qint64
// has 19 digits. Empty text is refused separately because all_of is true for an empty range.
bool isDecimalId(const QString& text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

// A numeric user id goes out as a JSON number, as the real server sends it.
QJsonValue groupIdJson(const QString& id)
{
    return isDecimalId(id) ? QJsonValue(id.toLongLong()) : QJsonValue(id);
}

// A user without a real name is shown by account, so group names and member lists still have
// something to display.
QString nameOf(const FakeUser& user)
{
    return user.realname.isEmpty() ? user.account : user.realname;
}

QStringList idsOf(const QJsonValue& value)
{
    QStringList ids;
    // Order and duplicates are kept as sent; callers that must not act twice on an id check for
    // that themselves.
    for (const QJsonValue& id : asList(value))
        ids.append(asText(id));
    return ids;
}

} // namespace

FakeGroupState::FakeGroupState(FakeMessagingServer& server, FakeSessionState& session,
                               FakeChatState& chat, const Clock& clock, QObject* parent)
    : QObject(parent), server_(server), session_(session), chat_(chat), clock_(clock)
{
    // chat_ holds no roles or mutes of its own for these questions, so it calls back here. Both
    // lambdas capture this and must be cleared before this object goes.
    chat_.setRoleSource(
        [this](const QString& group, const QString& user) { return roleOf(group, user); });
    chat_.setMuteSource(
        [this](const QString& group, const QString& user) { return isMuted(group, user); });
    route(QStringLiteral("add"), &FakeGroupState::create);
    route(QStringLiteral("groupUserList"), &FakeGroupState::userList);
    route(QStringLiteral("addGroupUser"), &FakeGroupState::addUsers);
    route(QStringLiteral("removeUser"), &FakeGroupState::removeUser);
    route(QStringLiteral("removeGroup"), &FakeGroupState::disband);
    route(QStringLiteral("editGroupName"), &FakeGroupState::rename);
    route(QStringLiteral("setNotice"), &FakeGroupState::setNotice);
    route(QStringLiteral("groupSetting"), &FakeGroupState::saveSetting);
    route(QStringLiteral("setNoSpeak"), &FakeGroupState::setNoSpeak);
    route(QStringLiteral("setManager"), &FakeGroupState::setManagerRoute);
    route(QStringLiteral("changeOwner"), &FakeGroupState::changeOwner);
    route(QStringLiteral("clearMessage"), &FakeGroupState::clearMessage);
    route(QStringLiteral("groupInfo"), &FakeGroupState::groupInfo);
    route(QStringLiteral("joinGroup"), &FakeGroupState::joinGroup);
}

FakeGroupState::~FakeGroupState()
{
    // The routes capture this object; the server may outlive it.
    for (const QString& path : std::as_const(paths_))
        server_.removeRoute(path);
    // Empty functions replace the two callbacks set in the constructor, since chat_ is only
    // referenced here and may still be used afterwards.
    chat_.setRoleSource({});
    chat_.setMuteSource({});
}

// Registers one handler under groupPath and remembers the path so that the destructor can remove
// it. A new group route should go through here to get both that and the change report.
void FakeGroupState::route(const QString& name, Handler handler)
{
    const QString path = groupPath.toString() + name;
    paths_.append(path);
    session_.addAuthorizedRoute(path, [this, handler](const RecordedRequest& request,
                                                      const FakeUser& user) {
        // A body that is not a JSON object becomes an empty one, so handlers meet missing fields
        // rather than a wrong type.
        const QJsonObject body = request.json.isObject() ? request.json.toObject() : QJsonObject{};
        const FakeReply reply = (this->*handler)(body, user);
        // Runs after each handler, refusals included. That is why handlers such as setNoSpeak and
        // clearMessage can change their maps without reporting it themselves.
        keptChanged(keptAll);
        return reply;
    });
}

// ---- state

int FakeGroupState::roleOf(const QString& groupId, const QString& userId) const
{
    // The role numbers used throughout are 0 for someone outside the group or a group that does
    // not exist, 1 for the owner, 2 for a manager and 3 for a plain member.
    const auto group = chat_.group(groupId);
    // Membership is tested first, so a leftover entry in managers_ gives a person outside the
    // group no rights.
    if (!group || !group->members.contains(userId))
        return 0;
    // Ownership is tested before managers_, so an owner who is also listed there still counts as
    // 1.
    if (group->ownerId == userId)
        return 1;
    return managers_.contains(memberKey(groupId, userId)) ? 2 : 3;
}

QJsonObject FakeGroupState::userGroupInfo(const QString& groupId, const QString& viewerId,
                                          const QString& viewedId) const
{
    const auto group = chat_.group(groupId);
    const int mine = roleOf(groupId, viewerId);
    const int theirs = roleOf(groupId, viewedId);
    // Both the viewer and the viewed user must be members; otherwise the result is an empty
    // object, which is also the answer for an unknown group.
    if (!group || mine == 0 || theirs == 0)
        return {};
    // The stored mute is reported even when its end has passed, because mute() does not look at
    // the clock.
    const std::optional<Mute> muted = mute(groupId, viewedId);
    return QJsonObject{
        {"name", group->name},
        {"owner_id", group->ownerId},
        {"manageRole", mine},
        {"userInfo", QJsonObject{{"role", theirs},
                                 {"no_speak_time", muted ? muted->until : 0},
                                 {"no_speak_day", muted ? muted->days : 0}}},
    };
}

// Does not check that the group or the member exists; setManagerRoute does that for requests. The
// change is reported here as well because this can be called without going through a route.
void FakeGroupState::setManager(const QString& groupId, const QString& userId, bool manager)
{
    if (manager)
        managers_.insert(memberKey(groupId, userId));
    else
        managers_.remove(memberKey(groupId, userId));
    keptChanged(keptAll);
}

void FakeGroupState::setInviteOpen(const QString& groupId, bool open)
{
    // Writes the same "invite" key that joinGroup reads, where 0 closes the group to people
    // joining by themselves.
    settings_[groupId].insert(QStringLiteral("invite"), open ? 1 : 0);
    keptChanged(keptAll);
}

// Returns whatever mute is stored, expired or not. Use isMuted to learn whether it still holds.
std::optional<FakeGroupState::Mute> FakeGroupState::mute(const QString& groupId,
                                                         const QString& userId) const
{
    const auto found = mutes_.constFind(memberKey(groupId, userId));
    if (found == mutes_.cend())
        return std::nullopt;
    return *found;
}

bool FakeGroupState::isMuted(const QString& groupId, const QString& userId) const
{
    const std::optional<Mute> muted = mute(groupId, userId);
    // The end is stored in seconds and the clock gives milliseconds, hence the factor. A mute
    // until 1000 holds while the clock is below 1000000 and is over at exactly that value.
    return muted && muted->until * 1000 > clock_.nowMs();
}

// Sends the frame to each bound connection of each user; a user with no connection is passed over,
// and nothing is queued for later.
void FakeGroupState::pushTo(const QStringList& userIds, const QString& type,
                            const QJsonObject& data) const
{
    for (const QString& userId : userIds) {
        for (int connection : session_.connectionsOf(userId))
            server_.ws().pushFrame(connection, type, data);
    }
}

// Each user gets the row from their own conversation list, so chat_ must already hold the new
// membership when this is called. A user whose list lacks the group is told nothing.
void FakeGroupState::announceJoined(const QString& groupId, const QStringList& userIds) const
{
    for (const QString& userId : userIds) {
        const QJsonArray list = chat_.conversationList(userId);
        const auto row = std::find_if(list.cbegin(), list.cend(), [&](const QJsonValue& v) {
            return asText(v.toObject().value(u"id")) == groupId;
        });
        if (row != list.cend())
            pushTo({userId}, QStringLiteral("addGroup"), row->toObject());
    }
}

bool FakeGroupState::isBlocked(const QString& groupId, const QString& userId) const
{
    return blocked_.contains(memberKey(groupId, userId));
}

// Registers a route for one invitation and returns its path. The group is looked up when the code
// is used, not when it is made, so a code for a group disbanded meanwhile gets a refusal.
QString FakeGroupState::addJoinCode(const QString& groupId, const QString& inviterId)
{
    // The running number makes each token different even for the same group and inviter: number 5
    // for group "group-7" gives "g5xgroup-7".
    const QString token = QStringLiteral("g%1x%2").arg(nextCode_++).arg(groupId);
    const QString path = codePath.toString() + token;
    // The route's lambda captures this, so its path joins paths_ for the destructor to remove.
    paths_.append(path);
    session_.addAuthorizedRoute(path, [this, groupId, inviterId, token](
                                          const RecordedRequest& request, const FakeUser& user) {
        const QJsonObject body = request.json.isObject() ? request.json.toObject() : QJsonObject{};
        // The request must repeat the token in its body; reaching the right path is not enough.
        if (asText(body.value(u"realToken")) != token)
            return refused(QStringLiteral("二维码无效"), QStringLiteral("Invalid QR code"));
        const auto group = chat_.group(groupId);
        if (!group)
            return refused(QStringLiteral("群聊不存在"), QStringLiteral("Group not found"));
        // Built for the user who opens the code, so "isJoin" tells whether that person, not the
        // inviter, is a member.
        QJsonObject reply = infoMap(*group, user.id);
        reply.insert(QStringLiteral("action"), QStringLiteral("groupInfo"));
        reply.insert(QStringLiteral("inviteUid"), groupIdJson(inviterId));
        return FakeReply::ok(reply);
    });
    return path;
}

// The shared part of the answers from groupInfo and the join codes. "setting" is an empty object
// for a group with no saved settings.
QJsonObject FakeGroupState::infoMap(const FakeChatState::Group& group,
                                    const QString& viewerId) const
{
    return QJsonObject{
        {"id", group.id},
        {"name", group.name},
        {"avatar", group.extra.value(u"avatar").toString()},
        {"owner_id", groupIdJson(group.ownerId)},
        {"groupUserCount", int(group.members.size())},
        {"isJoin", group.members.contains(viewerId) ? 1 : 0},
        {"setting", settings_.value(group.id)},
    };
}

// ---- routes

std::optional<FakeReply> FakeGroupState::refuseUnlessAdmin(const QString& groupId,
                                                           const QString& userId) const
{
    // An empty result lets the caller go on. The group is checked before the role because roleOf
    // gives 0 for a missing group too, and the two cases have different messages.
    if (!chat_.group(groupId))
        return refused(QStringLiteral("群聊不存在"), QStringLiteral("Group not found"));
    const int role = roleOf(groupId, userId);
    if (role == 0 || role > 2)
        return refused(QStringLiteral("只有群主或管理员可以操作"),
                       QStringLiteral("Only the group owner or an admin can do this"));
    return std::nullopt;
}

// Guards the routes by which an owner acts on another member. An empty result means that the group
// exists, the caller owns it and the target is a member other than the owner; callers rely on this
// and do not check again.
std::optional<FakeReply> FakeGroupState::refuseUnlessOwnerOnMember(const QString& groupId,
                                                                   const QString& userId,
                                                                   const QString& target,
                                                                   const QString& ownerTarget) const
{
    if (!chat_.group(groupId))
        return refused(QStringLiteral("群聊不存在"), QStringLiteral("Group not found"));
    if (roleOf(groupId, userId) != 1)
        return refused(QStringLiteral("只有群主可以操作"),
                       QStringLiteral("Only the group owner can do this"));
    const int targetRole = roleOf(groupId, target);
    if (targetRole == 0)
        return refused(QStringLiteral("对方不在该群中"),
                       QStringLiteral("This user is not in the group"));
    // The caller is the owner by now, so a target with role 1 is the caller. Each route brings its
    // own wording for that case.
    if (targetRole == 1)
        return refused(ownerTarget);
    return std::nullopt;
}

FakeReply FakeGroupState::create(const QJsonObject& body, const FakeUser& user)
{
    const QStringList ids = idsOf(body.value(u"user_ids"));
    if (ids.isEmpty())
        return refused(QStringLiteral("请选择人员"), QStringLiteral("Choose at least one person"));
    QStringList names{nameOf(user)};
    // All ids are looked up before addGroup is called, so one unknown user refuses the request
    // without leaving a group behind.
    for (const QString& id : ids) {
        const auto member = session_.user(id);
        if (!member)
            return refused(QStringLiteral("用户不存在"), QStringLiteral("User not found"));
        names.append(nameOf(*member));
    }
    // The group is named after its people, creator first: Ann choosing Bob and Cy gives
    // "Ann、Bob、Cy".
    const QString name = names.join(u'、');
    const QString id = chat_.addGroup(name, user.id, ids);
    // The creator's client registers the group from this reply.
    announceJoined(id, ids);
    // The server leaves "is_group" out of this reply.
    return FakeReply::ok(QJsonObject{
        {"id", id},
        {"displayName", name},
        {"name", name},
        {"avatar", QString()},
        {"owner_id", groupIdJson(user.id)},
        {"role", 1},
    });
}

FakeReply FakeGroupState::userList(const QJsonObject& body, const FakeUser& user)
{
    const QString groupId = asText(body.value(u"group_id"));
    const auto group = chat_.group(groupId);
    if (!group)
        return refused(QStringLiteral("群聊不存在"), QStringLiteral("Group not found"));
    // The list is for members only, unlike groupInfo, which answers outsiders too.
    if (!group->members.contains(user.id))
        return refused(QStringLiteral("你不在该群中"), QStringLiteral("You are not in this group"));
    QJsonArray rows;
    for (const QString& memberId : group->members) {
        // A member id without a user record still gets a row, with empty name and avatar, so the
        // row count matches the member count.
        const auto member = session_.user(memberId);
        const Mute muted = mutes_.value(memberKey(groupId, memberId));
        rows.append(QJsonObject{
            {"role", roleOf(groupId, memberId)},
            {"no_speak_time", muted.until},
            {"no_speak_day", muted.days},
            {"userInfo",
             QJsonObject{
                 {"id", groupIdJson(memberId)},
                 {"displayName", member ? nameOf(*member) : QString()},
                 {"avatar", member ? member->userInfo.value(u"avatar").toString() : QString()},
                 {"name_py", member ? member->account : QString()},
             }},
        });
    }
    return FakeReply::ok(rows, int(rows.size()));
}

// Being a member is enough to add others; neither a manager's role nor the "invite" setting is
// asked for here.
FakeReply FakeGroupState::addUsers(const QJsonObject& body, const FakeUser& user)
{
    const QString groupId = asText(body.value(u"id"));
    auto group = chat_.group(groupId);
    if (!group)
        return refused(QStringLiteral("群聊不存在"), QStringLiteral("Group not found"));
    if (!group->members.contains(user.id))
        return refused(QStringLiteral("你不在该群中"), QStringLiteral("You are not in this group"));
    const QStringList ids = idsOf(body.value(u"user_ids"));
    if (ids.isEmpty())
        return refused(QStringLiteral("请选择人员"), QStringLiteral("Choose at least one person"));
    // A first pass over the ids, before anything is changed, so that an unknown one refuses the
    // whole request and adds nobody.
    for (const QString& id : ids) {
        if (!session_.user(id))
            return refused(QStringLiteral("用户不存在"), QStringLiteral("User not found"));
    }
    QStringList added;
    for (const QString& id : ids) {
        // Testing against the growing list also handles an id sent twice: the second time it is
        // already a member, so it is added and announced once.
        if (!group->members.contains(id)) {
            group->members.append(id);
            added.append(id);
        }
        // Being added by a member lifts an earlier block, so the person can also join by
        // themselves later.
        blocked_.remove(memberKey(groupId, id));
    }
    // Must come before announceJoined, which reads the new members' conversation lists from chat_.
    chat_.updateGroup(*group);
    announceJoined(groupId, added);
    return FakeReply::ok();
}

// Serves both leaving, when the target is the caller, and removing someone else. The two have
// different checks but share the cleanup and the frame at the end.
FakeReply FakeGroupState::removeUser(const QJsonObject& body, const FakeUser& user)
{
    const QString groupId = asText(body.value(u"id"));
    const QString target = asText(body.value(u"user_id"));
    auto group = chat_.group(groupId);
    if (!group)
        return refused(QStringLiteral("群聊不存在"), QStringLiteral("Group not found"));
    const int myRole = roleOf(groupId, user.id);
    if (myRole == 0)
        return refused(QStringLiteral("你不在该群中"), QStringLiteral("You are not in this group"));
    if (target == user.id) {
        // The owner may not leave, which would give a group whose ownerId names no member.
        if (myRole == 1)
            return refused(
                QStringLiteral("群主不能退出群聊，请先转让或解散"),
                QStringLiteral(
                    "The owner cannot leave the group; transfer it or disband it first"));
    } else {
        // Owner and managers pass. Only the owner is protected as a target below, so one manager
        // can remove another.
        if (myRole > 2)
            return refused(QStringLiteral("只有群主或管理员可以操作"),
                           QStringLiteral("Only the group owner or an admin can do this"));
        const int targetRole = roleOf(groupId, target);
        if (targetRole == 0)
            return refused(QStringLiteral("对方不在该群中"),
                           QStringLiteral("This user is not in the group"));
        if (targetRole == 1)
            return refused(QStringLiteral("不能移除群主"),
                           QStringLiteral("The group owner cannot be removed"));
        // The block is set only when someone else does the removing; a person who leaves can join
        // again.
        if (asInt(body.value(u"is_black")) == 1)
            blocked_.insert(memberKey(groupId, target));
    }
    // Every member hears of it, the one who goes too.
    const QStringList told = group->members;
    // The manager entry and the mute go with the membership, so someone who comes back starts as a
    // plain member without a mute. The block, if set, stays for joinGroup to find.
    group->members.removeAll(target);
    managers_.remove(memberKey(groupId, target));
    mutes_.remove(memberKey(groupId, target));
    chat_.updateGroup(*group);
    pushTo(told, QStringLiteral("removeUser"),
           QJsonObject{{"user_id", groupIdJson(target)}, {"group_id", groupId}});
    return FakeReply::ok();
}

FakeReply FakeGroupState::disband(const QJsonObject& body, const FakeUser& user)
{
    const QString groupId = asText(body.value(u"id"));
    const int role = roleOf(groupId, user.id);
    // For a missing group the role above is 0, so this test must come before the owner test to
    // give the right message.
    if (!chat_.group(groupId))
        return refused(QStringLiteral("群聊不存在"), QStringLiteral("Group not found"));
    if (role != 1)
        return refused(QStringLiteral("只有群主可以解散群聊"),
                       QStringLiteral("Only the group owner can disband the group"));
    // The members are copied before removeGroup, since the list cannot be read from chat_
    // afterwards.
    const QStringList told = chat_.group(groupId)->members;
    chat_.removeGroup(groupId);
    pushTo(told, QStringLiteral("removeGroup"), QJsonObject{{"group_id", groupId}});
    return FakeReply::ok();
}

FakeReply FakeGroupState::rename(const QJsonObject& body, const FakeUser& user)
{
    const QString groupId = asText(body.value(u"id"));
    if (auto refusal = refuseUnlessAdmin(groupId, user.id))
        return *refusal;
    // Used below without a test because refuseUnlessAdmin has already refused a missing group.
    auto group = chat_.group(groupId);
    // Trimming comes before the test for empty, so a name of spaces alone is refused.
    const QString name = asText(body.value(u"displayName")).trimmed();
    if (name.isEmpty())
        return refused(QStringLiteral("群名称不能为空"),
                       QStringLiteral("The group name cannot be empty"));
    group->name = name;
    chat_.updateGroup(*group);
    // The member who renamed the group gets the frame as well, on all bound connections.
    pushTo(group->members, QStringLiteral("editGroupName"),
           QJsonObject{{"id", groupId}, {"displayName", name}});
    return FakeReply::ok();
}

FakeReply FakeGroupState::setNotice(const QJsonObject& body, const FakeUser& user)
{
    const QString groupId = asText(body.value(u"id"));
    if (auto refusal = refuseUnlessAdmin(groupId, user.id))
        return *refusal;
    // Calls the overload below, which does the storing; this handler adds the check of the
    // caller's role.
    setNotice(groupId, asText(body.value(u"notice")));
    return FakeReply::ok();
}

void FakeGroupState::setNotice(const QString& groupId, const QString& notice)
{
    // The notice is recorded here even for an unknown group. For a known one it is also put into
    // the group's extra fields, so that chat_ has it too.
    notices_.insert(groupId, notice);
    if (auto group = chat_.group(groupId)) {
        group->extra.insert(QStringLiteral("notice"), notice);
        chat_.updateGroup(*group);
    }
    keptChanged(keptAll);
}

void FakeGroupState::setMute(const QString& groupId, const QString& userId, qint64 days)
{
    // The end is kept in whole seconds: at 1700000000000 ms, two days give 1700172800. Neither
    // membership nor the range of days is checked here, unlike in setNoSpeak.
    mutes_.insert(memberKey(groupId, userId),
                  Mute{.until = clock_.nowMs() / 1000 + days * kSecondsPerDay, .days = days});
    keptChanged(keptAll);
}

FakeReply FakeGroupState::saveSetting(const QJsonObject& body, const FakeUser& user)
{
    const QString groupId = asText(body.value(u"id"));
    if (auto refusal = refuseUnlessAdmin(groupId, user.id))
        return *refusal;
    // The index operator creates an empty entry on first use. The reference is valid only while
    // nothing else is inserted into settings_, so keep other writes to that map out of this
    // function.
    QJsonObject& stored = settings_[groupId];
    const QJsonObject changes = asMap(body.value(u"setting"));
    // Merges key by key: settings the request does not name keep their values, and the reply
    // carries the full merged set.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        stored.insert(it.key(), it.value());
    if (auto group = chat_.group(groupId)) {
        group->extra.insert(QStringLiteral("setting"), stored);
        chat_.updateGroup(*group);
    }
    return FakeReply::ok(stored);
}

FakeReply FakeGroupState::setNoSpeak(const QJsonObject& body, const FakeUser& user)
{
    const QString groupId = asText(body.value(u"id"));
    const QString target = asText(body.value(u"user_id"));
    if (auto refusal =
            refuseUnlessOwnerOnMember(groupId, user.id, target,
                                      shown(QStringLiteral("不能禁言群主"),
                                            QStringLiteral("The group owner cannot be muted"))))
        return *refusal;
    const qint64 days = asInt(body.value(u"noSpeakDay"));
    const qint64 preset = asInt(body.value(u"noSpeakTimer"));
    // Zero in both fields is the request to unmute; absent fields count the same if they read as
    // 0. Unmuting someone who is not muted succeeds as well.
    if (days == 0 && preset == 0) {
        mutes_.remove(memberKey(groupId, target));
        return FakeReply::ok();
    }
    // A preset's code says how long; the day count is for a custom length.
    const std::optional<qint64> seconds =
        preset != 0 ? presetSeconds(preset) : std::optional<qint64>(days * kSecondsPerDay);
    // Empty only for an unknown preset code. With preset 3 it holds 10800, whatever the days; with
    // preset 0 and 2 days it holds 172800.
    if (!seconds)
        return refused(QStringLiteral("禁言时长不正确"), QStringLiteral("Unknown mute length"));
    // The range applies with a preset too, so preset 2 must come with a day count from 1 to 365
    // even though it mutes for an hour.
    if (days < 1 || days > 365)
        return refused(QStringLiteral("禁言天数不正确"), QStringLiteral("Invalid mute duration"));
    // Replaces an earlier mute instead of extending it; the new length counts from now.
    mutes_.insert(memberKey(groupId, target),
                  Mute{.until = clock_.nowMs() / 1000 + *seconds, .days = days, .preset = preset});
    return FakeReply::ok();
}

FakeReply FakeGroupState::setManagerRoute(const QJsonObject& body, const FakeUser& user)
{
    const QString groupId = asText(body.value(u"id"));
    const QString target = asText(body.value(u"user_id"));
    if (auto refusal = refuseUnlessOwnerOnMember(
            groupId, user.id, target,
            shown(QStringLiteral("不能对群主操作"),
                  QStringLiteral("This cannot be done to the group owner"))))
        return *refusal;
    const qint64 role = asInt(body.value(u"role"));
    // Only 2, manager, and 3, plain member, can be given here. Role 1 changes hands through
    // changeOwner.
    if (role != 2 && role != 3)
        return refused(QStringLiteral("角色不正确"), QStringLiteral("Invalid role"));
    setManager(groupId, target, role == 2);
    return FakeReply::ok();
}

FakeReply FakeGroupState::changeOwner(const QJsonObject& body, const FakeUser& user)
{
    const QString groupId = asText(body.value(u"id"));
    const QString target = asText(body.value(u"user_id"));
    if (auto refusal =
            refuseUnlessOwnerOnMember(groupId, user.id, target,
                                      shown(QStringLiteral("你已经是群主"),
                                            QStringLiteral("You are already the group owner"))))
        return *refusal;
    auto group = chat_.group(groupId);
    // ownerId alone decides who the owner is, so this one assignment also demotes the caller, who
    // then counts as a plain member unless managers_ names them.
    group->ownerId = target;
    // Without this, the new owner would turn into a manager again after passing the ownership on.
    managers_.remove(memberKey(groupId, target));
    chat_.updateGroup(*group);
    return FakeReply::ok();
}

FakeReply FakeGroupState::clearMessage(const QJsonObject& body, const FakeUser& user)
{
    const QString groupId = asText(body.value(u"id"));
    if (auto refusal = refuseUnlessAdmin(groupId, user.id))
        return *refusal;
    // Only counts the accepted requests per group; no message is touched here.
    ++clears_[groupId];
    return FakeReply::ok();
}

FakeReply FakeGroupState::groupInfo(const QJsonObject& body, const FakeUser& user)
{
    // Outsiders get an answer too, so that they can see the group before joining; "isJoin" tells
    // them apart.
    const auto group = chat_.group(asText(body.value(u"group_id")));
    if (!group)
        return refused(QStringLiteral("群聊不存在"), QStringLiteral("Group not found"));
    QJsonObject info = infoMap(*group, user.id);
    // A member gets the group's invitation code, valid for seven days.
    if (group->members.contains(user.id)) {
        // Each request by a member registers a fresh code and route, naming that member as the
        // inviter.
        info.insert(QStringLiteral("qrUrl"), server_.origin() + addJoinCode(group->id, user.id));
        // Seven days are 604800000 ms. The date is written in the local time zone, so the same
        // instant can give different days on different machines.
        info.insert(QStringLiteral("qrExpire"),
                    QDateTime::fromMSecsSinceEpoch(clock_.nowMs() + 7LL * 86'400'000)
                        .toString(QStringLiteral("yyyy-MM-dd")));
    }
    return FakeReply::ok(info);
}

FakeReply FakeGroupState::joinGroup(const QJsonObject& body, const FakeUser& user)
{
    const QString groupId = asText(body.value(u"group_id"));
    auto group = chat_.group(groupId);
    if (!group)
        return refused(QStringLiteral("群聊不存在"), QStringLiteral("Group not found"));
    if (group->members.contains(user.id))
        return refused(QStringLiteral("你已在该群中"),
                       QStringLiteral("You are already in this group"));
    // A block outweighs an open invitation. Joining does not lift it; addUsers does.
    if (isBlocked(groupId, user.id))
        return refused(QStringLiteral("你已被移出该群，无法加入"),
                       QStringLiteral("You were removed from this group and cannot join it"));
    const QJsonObject setting = settings_.value(groupId);
    // A group that has no "invite" setting accepts people; only a stored value that reads as 0
    // closes it.
    if (setting.contains(u"invite") && asInt(setting.value(u"invite")) == 0)
        return refused(QStringLiteral("该群已关闭邀请"),
                       QStringLiteral("This group no longer accepts invitations"));
    group->members.append(user.id);
    // Up to here only the local copy has the new member. No frame is pushed, so the other members'
    // clients are not told from here.
    chat_.updateGroup(*group);
    return FakeReply::ok(QJsonObject{});
}

} // namespace tessaro::test
