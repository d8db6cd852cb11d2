/*
 * Builds the table of handlers for the connection's own frames, keyed by frame type; each entry
 * starts a coroutine that does the work.
 */
#include "core/ws/protocol_ws_handlers.h"

#include "core/store/credential_store.h"
#include "core/util/json_value.h"
#include "core/ws/ws_client.h"

#include <QPointer>

namespace tessaro {
namespace {

// Free coroutines with every argument by value: nothing they use lives in a
// lambda's closure, which could go away while they wait.
QCoro::Task<> answerPing(QPointer<WsClient> client)
{
    if (client)
        client->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")}});
    co_return;
}

QCoro::Task<> takeClientId(WsEvent event, QPointer<CredentialStore> store,
                           WsClientIdCallback onClientId)
{
    const QString clientId = asText(event.top(QStringLiteral("client_id")));
    // Without an id, or once the store is gone, nothing is saved and the callback is not told.
    if (clientId.isEmpty() || !store)
        co_return;
    // If saving throws, the callback below does not run.
    co_await store->saveClientId(clientId);
    if (onClientId)
        co_await onClientId(clientId);
}

} // namespace

QHash<QString, WsHandler> protocolWsHandlers(WsClient& client, WsClientIdCallback onClientId,
                                             CredentialStore& store)
{
    // Guarded pointers turn null when their object is destroyed, so the returned table may outlive
    // the client and the store.
    const QPointer<WsClient> clientRef(&client);
    const QPointer<CredentialStore> storeRef(&store);
    QHash<QString, WsHandler> handlers;
    handlers.insert(QStringLiteral("ping"), [clientRef](WsEvent) { return answerPing(clientRef); });
    // Nothing to do: WsClient::onMessage notes the arrival time before it emits the event.
    handlers.insert(QStringLiteral("pong"), [](WsEvent) -> QCoro::Task<> { co_return; });
    handlers.insert(QStringLiteral("init"),
                    [storeRef, onClientId = std::move(onClientId)](WsEvent event) {
                        // The callback is copied for each frame, so a later "init" still finds it.
                        return takeClientId(std::move(event), storeRef, onClientId);
                    });
    return handlers;
}

} // namespace tessaro
