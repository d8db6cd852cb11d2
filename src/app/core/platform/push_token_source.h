#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace tessaro {

// The device's push identity, on platforms that have a push channel.
class PushTokenSource {
public:
    virtual ~PushTokenSource() = default;
    // The current token, or nothing when the platform has none.
    virtual QCoro::Task<std::optional<QString>> current() = 0;
};

// The desktop has no push channel: never a token.
class NoopPushTokenSource final : public PushTokenSource {
public:
    QCoro::Task<std::optional<QString>> current() override;
};

extern const Provider<PushTokenSource> pushTokenSourceProvider;

} // namespace tessaro
