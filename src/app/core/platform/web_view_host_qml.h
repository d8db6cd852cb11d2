#pragma once

#include "core/platform/web_view_host.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace tessaro {

// The window's WebViewHost for QML:
//
//     WebViewHost.build(src, percent => page.progress = percent,
//                       description => page.error = description, holder)
//
// One instance per engine, over the host of that window's container.
class WebViewHostQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WebViewHost)
    QML_SINGLETON
public:
    // host null: a host of its own (an engine outside any window).
    explicit WebViewHostQml(WebViewHost* host, QObject* parent = nullptr);
    ~WebViewHostQml() override;

    static WebViewHostQml* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // The view, a child of parent filling it; null without a parent.
    // Ends a view that build made (a retry builds a new one): it leaves its
    // parent at once and is deleted on a later turn.
    Q_INVOKABLE void dispose(QQuickItem* view);
    Q_INVOKABLE QQuickItem* build(const QString& address, const QJSValue& onProgress,
                                  const QJSValue& onError, QQuickItem* parent);

private:
    std::unique_ptr<WebViewHost> own_;
    WebViewHost* host_;
};

} // namespace tessaro
