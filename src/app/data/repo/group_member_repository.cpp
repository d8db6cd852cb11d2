/*
 * Asks the server for a group's rows on each call and turns them into members, so a caller that
 * needs the list for longer must hold the result itself, as GroupMembers does.
 */
#include "data/repo/group_member_repository.h"

#include "core/platform/window_container.h"
#include "data/api/group_api.h"

namespace tessaro {

QCoro::Task<QList<GroupMember>> GroupMemberRepository::members(QString groupId,
                                                               QString excludeUserId)
{
    const QList<QJsonObject> rows = co_await api_.userListMaps(QJsonObject{{QStringLiteral("group_id"), groupId}});
    co_return parseGroupMembers(rows, excludeUserId);
}

const Provider<GroupMemberRepository> groupMemberRepositoryProvider{
    QStringLiteral("groupMemberRepository"), [](WindowContainer& c) {
        return std::make_unique<GroupMemberRepository>(c.read(groupApiProvider));
    }};

} // namespace tessaro
