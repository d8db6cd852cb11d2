#pragma once

#include "core/platform/app_version_info.h"
#include "core/platform/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>

namespace tessaro {

class WindowContext;

// Where the installed version comes from.
class AppVersionSource {
public:
    virtual ~AppVersionSource() = default;
    // Never fails: a version that cannot be read gives AppVersionInfo::fallback().
    virtual QCoro::Task<AppVersionInfo> read() = 0;
};

// Asks the window's native side ("version" on "duredirod/app_info").
class PlatformAppVersionSource final : public AppVersionSource {
public:
    // Without a window (a container on its own) every read falls back.
    explicit PlatformAppVersionSource(WindowContext* window);

    QCoro::Task<AppVersionInfo> read() override;

    // The version in a native reply: {"name": text, "code": number or
    // numeric text}. An empty or missing name gives the fallback; a missing
    // or non-numeric code gives 0. Throws for a reply that is not a map.
    [[nodiscard]] static AppVersionInfo fromReply(const QVariant& reply);

private:
    QPointer<WindowContext> window_;
};

extern const Provider<AppVersionSource> appVersionSourceProvider;

} // namespace tessaro
