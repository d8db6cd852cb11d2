/*
 * Turns each group operation into one post through the shared ApiClient: the method picks the path
 * under the group prefix, moves the caller's body into the call and hands back the client's task.
 * None of the methods is a coroutine, so nothing is awaited or caught here, and a failure reaches
 * whoever awaits the returned task. The choice among postVoid, postMap, postListMaps and postPage
 * settles what the caller gets from the reply.
 */
#include "data/api/group_api.h"

#include "core/net/api_client.h"
#include "core/platform/window_container.h"

namespace tessaro {
namespace {

QString group(QStringView name)
{
    return QStringLiteral("/enterprise/group/") + name.toString();
}

} // namespace

QCoro::Task<QJsonObject> GroupApi::add(QJsonObject body)
{
    return client_.postMap(group(u"add"), std::move(body), {.notify = false});
}

QCoro::Task<> GroupApi::addUser(QJsonObject body)
{
    return client_.postVoid(group(u"addGroupUser"), std::move(body));
}

QCoro::Task<> GroupApi::removeUser(QJsonObject body)
{
    return client_.postVoid(group(u"removeUser"), std::move(body));
}

QCoro::Task<> GroupApi::removeGroup(QJsonObject body)
{
    return client_.postVoid(group(u"removeGroup"), std::move(body));
}

QCoro::Task<> GroupApi::editName(QJsonObject body)
{
    return client_.postVoid(group(u"editGroupName"), std::move(body));
}

QCoro::Task<> GroupApi::setNotice(QJsonObject body)
{
    return client_.postVoid(group(u"setNotice"), std::move(body));
}

QCoro::Task<QJsonObject> GroupApi::groupSetting(QJsonObject body)
{
    return client_.postMap(group(u"groupSetting"), std::move(body));
}

QCoro::Task<> GroupApi::setNoSpeak(QJsonObject body)
{
    return client_.postVoid(group(u"setNoSpeak"), std::move(body));
}

QCoro::Task<> GroupApi::setManager(QJsonObject body)
{
    return client_.postVoid(group(u"setManager"), std::move(body));
}

QCoro::Task<> GroupApi::changeOwner(QJsonObject body)
{
    return client_.postVoid(group(u"changeOwner"), std::move(body));
}

SessionStamp GroupApi::sessionStamp() const
{
    return client_.sessionStamp();
}

bool GroupApi::sessionEnded(const SessionStamp& session) const
{
    return client_.sessionEnded(session);
}

// Without a stamp the option stays empty and the post is tied to no session; a stamp taken earlier
// with sessionStamp() ties it to that one.
QCoro::Task<> GroupApi::clearMessage(QJsonObject body, std::optional<SessionStamp> session)
{
    return client_.postVoid(group(u"clearMessage"), std::move(body), {.session = session});
}

QCoro::Task<QJsonObject> GroupApi::groupInfo(QJsonObject body, bool notify)
{
    return client_.postMap(group(u"groupInfo"), std::move(body), {.notify = notify});
}

QCoro::Task<QJsonObject> GroupApi::joinGroup(QJsonObject body)
{
    return client_.postMap(group(u"joinGroup"), std::move(body));
}

// Posts to the same path as userListPage; only the client call differs, so this one gives the bare
// rows.
QCoro::Task<QList<QJsonObject>> GroupApi::userListMaps(QJsonObject body)
{
    return client_.postListMaps(group(u"groupUserList"), std::move(body));
}

QCoro::Task<ApiPage> GroupApi::userListPage(QJsonObject body)
{
    return client_.postPage(group(u"groupUserList"), std::move(body));
}

// The GroupApi keeps a reference to the container's ApiClient, so that client must outlive it.
const Provider<GroupApi> groupApiProvider{
    QStringLiteral("groupApi"),
    [](WindowContainer& c) { return std::make_unique<GroupApi>(c.read(apiClientProvider)); }};

} // namespace tessaro
