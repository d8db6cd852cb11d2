/*
 * Forwards the friend calls to the shared client. applyPage returns a page of rows, while the four
 * changing calls run through postMessage and give back the server's text. The body is moved along
 * each step, so it is not copied on the way.
 */
#include "data/api/friend_api.h"
#include "core/net/api_client.h"
#include "core/platform/window_container.h"

#include "core/net/api_client.h"
#include "data/api/post_for_message.h"

namespace tessaro {
namespace {

QString friendPath(QStringView name)
{
    return QStringLiteral("/enterprise/friend/") + name.toString();
}

} // namespace

QCoro::Task<ApiPage> FriendApi::applyPage(QJsonObject body)
{
    return client_.postPage(friendPath(u"index"), std::move(body));
}

QCoro::Task<QString> FriendApi::add(QJsonObject body)
{
    return postMessage(u"add", std::move(body));
}

QCoro::Task<QString> FriendApi::acceptApply(QJsonObject body)
{
    // Accepting a request is the server's "update" action, so the path segment differs from the
    // method name.
    return postMessage(u"update", std::move(body));
}

QCoro::Task<QString> FriendApi::del(QJsonObject body)
{
    return postMessage(u"del", std::move(body));
}

QCoro::Task<QString> FriendApi::setNickname(QJsonObject body)
{
    return postMessage(u"setNickname", std::move(body));
}

// name is only a view, but friendPath copies it into a QString before the task is returned, so
// nothing refers to it later.
QCoro::Task<QString> FriendApi::postMessage(QStringView name, QJsonObject body)
{
    return postForMessage(client_, friendPath(name), std::move(body));
}

const Provider<FriendApi> friendApiProvider{QStringLiteral("friendApi"), [](WindowContainer& c) {
                                    return std::make_unique<FriendApi>(c.read(apiClientProvider));
                                }};

} // namespace tessaro
