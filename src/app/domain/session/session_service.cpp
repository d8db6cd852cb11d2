/*
 * Provides a session service whose start-up only marks the session snapshot ready, without
 * starting a connection, push registration or configuration fetch.
 */
#include "domain/session/session_service.h"

#include "core/platform/window_container.h"
#include "core/store/session_store.h"

namespace tessaro {

QCoro::Task<> NoopSessionService::bootstrap()
{
    session_.markReady();
    co_return;
}

const Provider<SessionService> sessionServiceProvider{
    QStringLiteral("sessionService"), [](WindowContainer& c) {
        return std::make_unique<NoopSessionService>(c.read(sessionStoreProvider));
    }};

} // namespace tessaro
