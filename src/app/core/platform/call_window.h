#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QString>

namespace tessaro {

// The system's own call screen (an incoming-call screen over the lock screen).
class CallWindow {
public:
    virtual ~CallWindow() = default;
    virtual QCoro::Task<> show(const QString& peerName, bool video) = 0;
    virtual QCoro::Task<> dismiss() = 0;
};

// The desktop's call window is a child window of the application, not a
// system screen: nothing to do here.
class NoopCallWindow final : public CallWindow {
public:
    QCoro::Task<> show(const QString& peerName, bool video) override;
    QCoro::Task<> dismiss() override;
};

extern const Provider<CallWindow> callWindowProvider;

} // namespace tessaro
