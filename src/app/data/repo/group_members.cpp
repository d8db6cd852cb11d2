/*
 * Keeps one group's member list current. refresh() numbers a request and spawns a coroutine that
 * reads the members, and the answer returns through accept(), which drops it if a newer request
 * has started. The provider starts the first load itself, so a fresh object has an empty list
 * until changed() is emitted.
 */
#include "data/repo/group_members.h"

#include "core/platform/window_container.h"
#include "core/store/session_store.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/group_member_repository.h"

namespace tessaro {

namespace {

// The strings and the callback are taken by value, so they live in the coroutine's frame while the
// request is pending, long after refresh() has returned.
QCoro::Task<> ask(GroupMembers* owner, GroupMemberRepository& repository, QString groupId,
                  QString myUserId, std::function<void(QList<GroupMember>)> answer)
{
    OwnerGuard guard(owner);
    QList<GroupMember> members = co_await guard(repository.members(groupId, myUserId));
    answer(std::move(members));
}

} // namespace

GroupMembers::GroupMembers(GroupMemberRepository& repository, QString groupId,
                           std::function<QString()> myUserId, QObject* parent)
    : QObject(parent), repository_(repository), groupId_(std::move(groupId)),
      myUserId_(std::move(myUserId))
{}

void GroupMembers::refresh()
{
    const quint64 request = ++latestRequest_;
    spawn(ask(this, repository_, groupId_, myUserId_ ? myUserId_() : QString(),
              [this, request](QList<GroupMember> members) { accept(request, std::move(members)); }),
          QStringLiteral("groupMembers"));
}

void GroupMembers::accept(quint64 request, QList<GroupMember> members)
{
    // With requests 1 and 2 in flight, answer 1 finds latestRequest_ at 2 and is dropped,
    // whichever comes first, even if request 2 fails.
    if (request != latestRequest_)
        return;
    loaded_ = true;
    members_ = std::move(members);
    emit changed();
}

const Family<QString, GroupMembers> groupMembersProvider{
    QStringLiteral("groupMembers"), [](WindowContainer& c, const QString& groupId) {
        SessionStore& session = c.read(sessionStoreProvider);
        auto members = std::make_unique<GroupMembers>(
            c.read(groupMemberRepositoryProvider), groupId,
            [&session] { return session.state().user ? session.state().user->id : QString(); });
        members->refresh();
        return members;
    }};

} // namespace tessaro
