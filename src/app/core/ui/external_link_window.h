#pragma once

#include <QString>

namespace tessaro {

// The separate desktop web window as the link opener uses it.
class ExternalLinkWindow {
public:
    virtual ~ExternalLinkWindow() = default;

    // True when the web window took the address; false when this window has
    // none (desktop features off), and the caller shows the address itself.
    virtual bool openExternalLinkWindow(const QString& address) = 0;
};

} // namespace tessaro
