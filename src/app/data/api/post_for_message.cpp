/*
 * Awaits the client's plain send and keeps only msg; an exception from it passes to the caller.
 */
#include "data/api/post_for_message.h"

#include "core/net/api_client.h"

namespace tessaro {

QCoro::Task<QString> postForMessage(ApiClient& client, QString path, QJsonObject body)
{
    auto sending = client.send(std::move(path), std::move(body));
    const ApiResponse response = co_await std::move(sending);
    co_return response.msg.value_or(QString());
}

} // namespace tessaro
