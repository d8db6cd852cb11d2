#pragma once

#include "core/platform/provider.h"
#include "data/model/group_member.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tessaro {

class GroupApi;

// Reads a group's members from the server; nothing is stored.
class GroupMemberRepository {
public:
    explicit GroupMemberRepository(GroupApi& api) : api_(api) {}

    // Every member but excludeUserId (none left out when empty). Failures
    // reach the caller after the client's notice.
    QCoro::Task<QList<GroupMember>> members(QString groupId, QString excludeUserId = {});

private:
    GroupApi& api_;
};

extern const Provider<GroupMemberRepository> groupMemberRepositoryProvider;

} // namespace tessaro
