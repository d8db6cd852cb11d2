/*
 * Lets QML build and end web views through the window's host, turning script callbacks into C++
 * ones and keeping the finished view out of the script engine's ownership.
 */
#include "core/platform/web_view_host_qml.h"

#include "core/platform/system_web_view_host.h"
#include "core/platform/window_context.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace tessaro {

// Members are initialized in declaration order, so own_ is ready when host_ takes its pointer. A
// host passed in is not owned and must outlive this object.
WebViewHostQml::WebViewHostQml(WebViewHost* host, QObject* parent)
    : QObject(parent), own_(host ? nullptr : std::make_unique<SystemWebViewHost>()),
      host_(host ? host : own_.get())
{}

WebViewHostQml::~WebViewHostQml() = default;

WebViewHostQml* WebViewHostQml::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    WindowContext* context = WindowContext::of(qmlEngine);
    return new WebViewHostQml(context ? &context->container().read(webViewHostProvider) : nullptr);
}

QQuickItem* WebViewHostQml::build(const QString& address, const QJSValue& onProgress,
                                  const QJSValue& onError, QQuickItem* parent)
{
    // Captured by value, so the callback lives on after build returns. A value that is not
    // callable, such as undefined, is skipped.
    auto progress = [onProgress](int percent) {
        if (onProgress.isCallable())
            QJSValue(onProgress).call({percent});
    };
    auto error = [onError](const QString& description) {
        if (onError.isCallable())
            QJSValue(onError).call({description});
    };
    QQuickItem* view = host_->build(address, progress, error, parent);
    // Its parent item owns it, not the script that asked for it.
    if (view)
        QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    return view;
}

void WebViewHostQml::dispose(QQuickItem* view)
{
    if (!view)
        return;
    view->setVisible(false);
    view->setParentItem(nullptr);
    // Deletion waits for the event loop, so a handler of the view that led here can still finish.
    view->deleteLater();
}

} // namespace tessaro
