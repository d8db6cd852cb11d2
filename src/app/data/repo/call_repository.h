#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QJsonObject>

namespace tessaro {

class ChatApi;

// Sends the signals of one-to-one calls through the messaging server.
class CallRepository {
public:
    explicit CallRepository(ChatApi& api) : api_(api) {}

    // Posts the signalling map to "/enterprise/im/sendToMsg" (no notices) and
    // returns the reply's data; failures reach the caller.
    QCoro::Task<QJsonObject> sendSignal(QJsonObject request);

private:
    ChatApi& api_;
};

extern const Provider<CallRepository> callRepositoryProvider;

} // namespace tessaro
