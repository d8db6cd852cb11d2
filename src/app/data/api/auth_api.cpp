/*
 * Forwards each public call to the shared client with a fixed path. The methods are not coroutines
 * themselves: they move the body into the client's call and hand back its task, so a failure
 * reaches whoever awaits that task. AuthApi keeps no state besides the client reference, which
 * must outlive it.
 */
#include "data/api/auth_api.h"

#include "core/net/api_client.h"
#include "core/platform/window_container.h"
#include "data/api/post_for_message.h"

namespace tessaro {

QCoro::Task<QJsonObject> AuthApi::login(QJsonObject body)
{
    return client_.postMap(QStringLiteral("/common/Pub/login"), std::move(body));
}

QCoro::Task<QJsonObject> AuthApi::logout(QJsonObject body)
{
    // Turning notify off only silences the notice; the caller still has to deal with a failure.
    return client_.postMap(QStringLiteral("/common/Pub/logout"), std::move(body),
                           {.notify = false});
}

QCoro::Task<> AuthApi::bindUid(QJsonObject body)
{
    return client_.postVoid(QStringLiteral("/common/Pub/bindUid"), std::move(body),
                            {.notify = false});
}

QCoro::Task<QJsonObject> AuthApi::registerAccount(QJsonObject body)
{
    return client_.postMap(QStringLiteral("/common/pub/register"), std::move(body));
}

QCoro::Task<QJsonObject> AuthApi::sendCode(QJsonObject body)
{
    return client_.postMap(QStringLiteral("/common/pub/sendCode"), std::move(body));
}

QCoro::Task<QString> AuthApi::sendCodeMessage(QJsonObject body)
{
    // Posts to the same path as sendCode but yields the server's text instead of the data map, so
    // a path change must be made in both.
    return postForMessage(client_, QStringLiteral("/common/pub/sendCode"), std::move(body));
}

QCoro::Task<QJsonObject> AuthApi::getSystemInfo()
{
    // std::nullopt means no body at all, unlike an empty QJsonObject, which posts {}.
    return client_.postMap(QStringLiteral("/common/pub/getSystemInfo"), std::nullopt,
                           {.notify = false});
}

QCoro::Task<> AuthApi::bindGroup(QJsonObject body)
{
    return client_.postVoid(QStringLiteral("/common/pub/bindGroup"), std::move(body),
                            {.notify = false});
}

const Provider<AuthApi> authApiProvider{QStringLiteral("authApi"), [](WindowContainer& c) {
    return std::make_unique<AuthApi>(c.read(apiClientProvider));
}};

} // namespace tessaro
