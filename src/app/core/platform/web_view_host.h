#pragma once

#include "core/platform/provider.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QQuickItem;

namespace tessaro {

// Builds the embedded web views of the web tabs and the web-view page.
class WebViewHost {
public:
    using ProgressCallback = std::function<void(int percent)>;
    using ErrorCallback = std::function<void(const QString& description)>;

    virtual ~WebViewHost() = default;

    // A web view for address, a child of parent that fills it. When first
    // shown it loads the address and reports each loading-progress percent to
    // onProgress and the description of each failed load to onError; a view
    // built anew loads again. Null when parent belongs to no QML engine.
    virtual QQuickItem* build(const QString& address, ProgressCallback onProgress,
                              ErrorCallback onError, QQuickItem* parent) = 0;
};

// The address a web view may load: only an http or https address with a
// host, parsed once and strictly (the authority as the link checks read
// it); nothing for anything else.
[[nodiscard]] std::optional<QUrl> webViewAddress(const QString& address);

extern const Provider<WebViewHost> webViewHostProvider;

} // namespace tessaro
