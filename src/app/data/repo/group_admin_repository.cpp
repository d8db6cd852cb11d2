/*
 * Carries out group management on the server first and then brings the local contact, conversation
 * and message rows into line. A refused request throws out of the method, so the local steps and
 * the membersChanged signal after it do not run. Creating and joining both end in registerGroup,
 * which stores the group and then binds it for the session in which the operation began. Quitting
 * and disbanding both end in forgetGroup, which deletes the local rows.
 */
#include "data/repo/group_admin_repository.h"

#include "core/net/api_exception.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "data/api/group_api.h"
#include "data/db/app_database.h"
#include "data/db/conversation_dao.h"
#include "data/db/message_dao.h"
#include "data/model/conversation.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tessaro {

namespace {

constexpr QStringView kTag = u"[群]";

QJsonArray idList(const QStringList& ids)
{
    // The ids are sent as JSON strings, in the order given: "3" and "5" give ["3","5"].
    QJsonArray list;
    for (const QString& id : ids)
        list.append(id);
    return list;
}

// Falls back to the other key only when the first is missing or null. An empty string or 0 counts
// as present, so {"id":"","group_id":"7"} yields the empty id.
QJsonValue presentOr(const QJsonObject& map, QStringView key, QStringView otherKey)
{
    const QJsonValue value = map.value(key);
    return value.isNull() || value.isUndefined() ? map.value(otherKey) : value;
}

} // namespace

GroupAdminRepository::GroupAdminRepository(GroupApi& api, AppDatabase& db, const Clock& clock,
                                           ConversationRepository& conversations,
                                           ContactRepository& contacts, BindGroup bind)
    : api_(api), db_(db), clock_(clock), conversations_(conversations), contacts_(contacts),
      bind_(std::move(bind))
{}

QCoro::Task<GroupMemberList> GroupAdminRepository::members(QString groupId)
{
    const ApiPage page = co_await api_.userListPage(QJsonObject{{QStringLiteral("group_id"), groupId}});
    GroupMemberList list;
    list.members = parseGroupMembers(page.rows);
    // A count of 0 is taken as not given: three rows with count 0 make a total of 3, while a count
    // of 200 stands even if fewer rows came.
    list.total = page.count != 0 ? page.count : page.rows.size();
    co_return list;
}

QCoro::Task<QString> GroupAdminRepository::createGroup(QStringList userIds)
{
    // An empty choice fails here, before anything is sent.
    if (userIds.isEmpty())
        throw BusinessException(400, QStringLiteral("请选择人员"));
    // Taken before the request, so that registerGroup can tell whether the session ended while the
    // server was answering.
    const SessionStamp session = api_.sessionStamp();
    const QJsonObject reply = co_await api_.add(QJsonObject{{QStringLiteral("user_ids"), idList(userIds)}});
    const QString id = asText(reply.value(u"id"));
    // Without an id the group could be neither stored nor opened, so this is reported as a failure
    // although the request itself succeeded.
    if (id.isEmpty())
        throw UnknownApiException(QStringLiteral("创建群聊失败：服务端没有返回群 id"));
    co_await registerGroup(reply, session);
    co_return id;
}

QCoro::Task<> GroupAdminRepository::addMembers(QString groupId, QStringList userIds)
{
    co_await api_.addUser(QJsonObject{{QStringLiteral("id"), groupId}, {QStringLiteral("user_ids"), idList(userIds)}});
}

QCoro::Task<> GroupAdminRepository::removeMember(QString groupId, bool alsoBlock, QString userId)
{
    co_await api_.removeUser(
        QJsonObject{{QStringLiteral("id"), groupId}, {QStringLiteral("user_id"), userId}, {QStringLiteral("is_black"), alsoBlock ? 1 : 0}});
    // Reached only after the server accepted the removal, so listeners that read the members again
    // get the new list.
    emit membersChanged(groupId);
}

QCoro::Task<> GroupAdminRepository::quit(QString groupId, QString myUserId)
{
    // Leaving is the same request as removing a member, with the user's own id and no block.
    co_await api_.removeUser(QJsonObject{{QStringLiteral("id"), groupId}, {QStringLiteral("user_id"), myUserId}, {QStringLiteral("is_black"), 0}});
    co_await forgetGroup(groupId);
}

QCoro::Task<> GroupAdminRepository::disband(QString groupId)
{
    co_await api_.removeGroup(QJsonObject{{QStringLiteral("id"), groupId}});
    co_await forgetGroup(groupId);
}

QCoro::Task<> GroupAdminRepository::rename(QString groupId, QString name)
{
    co_await api_.editName(QJsonObject{{QStringLiteral("id"), groupId}, {QStringLiteral("displayName"), name}});
    // The name is held in both the contact and the conversation row, so both are written;
    // renameLocal sends nothing to the server.
    co_await contacts_.rename(groupId, name);
    co_await conversations_.renameLocal(groupId, name);
}

QCoro::Task<> GroupAdminRepository::setNotice(QString groupId, QString notice)
{
    co_await api_.setNotice(QJsonObject{{QStringLiteral("id"), groupId}, {QStringLiteral("notice"), notice}});
    const std::optional<Conversation> stored = co_await conversations_.find(groupId);
    // With no stored row there is nothing to update locally; the server has the notice already.
    if (!stored)
        co_return;
    // The extra column holds one JSON text, so the stored object is copied, given the new notice
    // and written back whole. Writing only the notice would lose the other keys.
    QJsonObject extra = stored->extra;
    extra.insert(QStringLiteral("notice"), notice);
    DbConversationsCompanion changes;
    changes.extra = QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact));
    // Patches just the extra column, leaving pin, mute, draft and counts as they are.
    co_await ConversationDao(db_, clock_).patchConversation(groupId, changes);
}

QCoro::Task<> GroupAdminRepository::saveSettings(QString groupId, QJsonObject setting)
{
    co_await api_.groupSetting(QJsonObject{{QStringLiteral("id"), groupId}, {QStringLiteral("setting"), setting}});
}

QCoro::Task<> GroupAdminRepository::muteMember(std::optional<NoSpeakChoice> choice, QString groupId,
                                               QString userId)
{
    co_await api_.setNoSpeak(noSpeakPayload(choice, groupId, userId));
    emit membersChanged(groupId);
}

QCoro::Task<> GroupAdminRepository::setManager(QString groupId, qint64 role, QString userId)
{
    co_await api_.setManager(QJsonObject{{QStringLiteral("id"), groupId}, {QStringLiteral("user_id"), userId}, {QStringLiteral("role"), role}});
    emit membersChanged(groupId);
}

QCoro::Task<> GroupAdminRepository::changeOwner(QString groupId, QString userId)
{
    co_await api_.changeOwner(QJsonObject{{QStringLiteral("id"), groupId}, {QStringLiteral("user_id"), userId}});
    emit membersChanged(groupId);
}

QCoro::Task<> GroupAdminRepository::clearMessages(QString groupId,
                                                  std::optional<SessionStamp> session)
{
    // The request comes first, so a refusal keeps the stored messages. Only message rows are
    // deleted here; the conversation row and its preview stay.
    co_await api_.clearMessage(QJsonObject{{QStringLiteral("id"), groupId}}, session);
    co_await MessageDao::deleteMessages(db_, groupId);
}

QCoro::Task<GroupJoinInfo> GroupAdminRepository::joinInfo(QString groupId, bool notify)
{
    QJsonObject info = co_await api_.groupInfo(QJsonObject{{QStringLiteral("group_id"), groupId}}, notify);
    // A reply with no usable id gets the one that was asked for, so the parsed info can still be
    // tied to its group.
    if (asText(presentOr(info, u"id", u"group_id")).isEmpty())
        info.insert(QStringLiteral("id"), groupId);
    co_return GroupJoinInfo::fromJson(info);
}

QCoro::Task<> GroupAdminRepository::join(QString groupId, QJsonObject group, QString inviteUid)
{
    const SessionStamp session = api_.sessionStamp();
    co_await api_.joinGroup(QJsonObject{{QStringLiteral("group_id"), groupId}, {QStringLiteral("inviteUid"), inviteUid}});
    // Both keys overwrite whatever the caller's map held: the id must be the group just joined,
    // and registerGroup would otherwise keep a differing is_group value.
    group.insert(QStringLiteral("id"), groupId);
    group.insert(QStringLiteral("is_group"), 1);
    co_await registerGroup(group, session);
}

QCoro::Task<> GroupAdminRepository::registerGroup(QJsonObject group, SessionStamp session)
{
    // A map without an id stores and binds nothing, and raises no error.
    const QString id = asText(group.value(u"id"));
    if (id.isEmpty())
        co_return;
    // Set before either write so that both rows are made from the same map; a reply that leaves
    // is_group out is stored as a group, with 1.
    group.insert(QStringLiteral("is_group"), asInt(group.value(u"is_group"), 1));
    co_await contacts_.upsertFromServer(group);
    co_await conversations_.upsert(Conversation::fromServerJson(group));
    // The group is stored either way; its frames arrive once a later
    // connect binds it again. A session that ended while the rows were
    // written binds nothing: the binding would go out without a token.
    if (api_.sessionEnded(session)) {
        logEvent(kTag, QStringLiteral("会话已结束，不再 bindGroup：") + id);
        co_return;
    }
    // The rows are written by now, so a failed bind is logged and swallowed, and creating or
    // joining still succeeds for the caller.
    try {
        QCoro::Task<> binding = bind_(id);
        co_await std::move(binding);
    } catch (const ApiException& e) {
        logEvent(kTag, QStringLiteral("bindGroup 失败：") + e.message());
    } catch (const OwnerGone&) {
        // Stands before the std::exception handler so that the end of the owner reaches the caller
        // and is not logged as a failed bind.
        throw;
    } catch (const std::exception& e) {
        logEvent(kTag, QStringLiteral("bindGroup 失败：") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> GroupAdminRepository::forgetGroup(QString groupId)
{
    // The contact goes first, then the conversation with its messages. Neither step asks the
    // server about leaving, which the callers have done already.
    co_await contacts_.remove(groupId);
    co_await conversations_.removeLocal(groupId);
}

} // namespace tessaro
