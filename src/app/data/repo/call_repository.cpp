/*
 * Forwards call signals to ChatApi and hands its task back unchanged, so waiting and failure
 * handling stay with the caller.
 */
#include "data/repo/call_repository.h"

#include "core/platform/window_container.h"
#include "data/api/chat_api.h"

namespace tessaro {

QCoro::Task<QJsonObject> CallRepository::sendSignal(QJsonObject request)
{
    return api_.sendToMsg(std::move(request));
}

const Provider<CallRepository> callRepositoryProvider{
    QStringLiteral("callRepository"),
    [](WindowContainer& c) { return std::make_unique<CallRepository>(c.read(chatApiProvider)); }};

} // namespace tessaro
