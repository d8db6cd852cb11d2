#pragma once

#include "core/platform/web_view_host.h"

namespace tessaro {

// The desktop's web views: QtWebEngine views (qml/SystemWebView.qml) in the
// engine of the item they are built into.
class SystemWebViewHost final : public WebViewHost {
public:
    // What onError receives, on first show, for an address that may not load.
    static const QString kRefusedAddress;

    QQuickItem* build(const QString& address, ProgressCallback onProgress, ErrorCallback onError,
                      QQuickItem* parent) override;
};

} // namespace tessaro
