#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

class SessionStore;

// The session's life cycle in the main window. bootstrap() runs once at
// start-up and ends with the session snapshot marked ready.
class SessionService {
public:
    virtual ~SessionService() = default;
    virtual QCoro::Task<> bootstrap() = 0;
};

// Until the real-time session exists: the restored session is simply ready.
class NoopSessionService final : public SessionService {
public:
    explicit NoopSessionService(SessionStore& session) : session_(session) {}
    QCoro::Task<> bootstrap() override;

private:
    SessionStore& session_;
};

extern const Provider<SessionService> sessionServiceProvider;

} // namespace tessaro
