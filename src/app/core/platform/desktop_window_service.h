#pragma once

#include "core/platform/provider.h"

#include <QString>

namespace tessaro {

// The desktop child windows a page opens on the wide layout. Each call opens
// the window or brings the open one forward; failures are logged, never
// thrown.
class DesktopWindowService {
public:
    virtual ~DesktopWindowService() = default;
    virtual void openNews(const QString& title) = 0;
    virtual void openMelodeck(const QString& title) = 0;
    virtual void openArticle(const QString& id, const QString& title) = 0;
};

// Until the child windows exist: one log line per request.
class LoggingDesktopWindowService final : public DesktopWindowService {
public:
    void openNews(const QString& title) override;
    void openMelodeck(const QString& title) override;
    void openArticle(const QString& id, const QString& title) override;
};

extern const Provider<DesktopWindowService> desktopWindowServiceProvider;

} // namespace tessaro
