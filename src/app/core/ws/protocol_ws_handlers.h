#pragma once

#include "core/ws/ws_router.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <functional>

namespace tessaro {

class CredentialStore;
class WsClient;

// Told the client id of every "init" frame, after it is stored.
using WsClientIdCallback = std::function<QCoro::Task<>(QString clientId)>;

// The handlers of the frames the connection itself speaks: "ping" is answered
// with "pong", "pong" only proves the connection alive, and "init" hands out
// the client id, which is stored as "client_id" before the callback runs.
[[nodiscard]] QHash<QString, WsHandler>
protocolWsHandlers(WsClient& client, WsClientIdCallback onClientId, CredentialStore& store);

} // namespace tessaro
