#pragma once

#include "core/platform/provider.h"
#include "core/ui/external_link_window.h"
#include "core/ui/link_router.h"
#include "core/util/link_safety.h"

namespace tessaro {

class AppRouter;
class WindowContainer;

// The link rules of this build: the API host, the product web domain and the
// blocked words of the configuration.
extern const Provider<LinkSafetyRules> linkSafetyRulesProvider;

// Hands an address to the separate web window: false for an empty address
// or one a web view may not load, and where this window has no web window
// (desktop link window off); otherwise the window service opens it (not
// awaited) with the address's host as title, and the answer is true.
bool openExternalLinkWindow(WindowContainer& container, const QString& address);

// The window's router as the link opener pushes on it.
class AppLinkRouter final : public LinkRouter {
public:
    explicit AppLinkRouter(AppRouter& router) : router_(router) {}
    void push(const QString& location) override;

private:
    AppRouter& router_;
};

// The web window as this window reaches it.
class WindowLinkWindow final : public ExternalLinkWindow {
public:
    explicit WindowLinkWindow(WindowContainer& container) : container_(container) {}
    bool openExternalLinkWindow(const QString& address) override;

private:
    WindowContainer& container_;
};

// A link tapped in this window: openChatLink with the window's rules,
// router and web window.
void openWindowLink(WindowContainer& container, const QString& address);

} // namespace tessaro
