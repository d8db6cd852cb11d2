/*
 * Creates a web view from a QML component under a given parent item and links it to C++ callbacks.
 * The address is filtered by webViewAddress first, and the view receives either a target or a
 * refusal text. A WebViewReports object, handed over as the judge property, forwards progress and
 * errors to the callbacks and applies the same address filter to URLs passed to mayOpen.
 */
#include "core/platform/system_web_view_host.h"

#include "core/util/log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace tessaro {
namespace {

constexpr QStringView kWebTag = u"[网页]";

// Hands the view's reports to the builder's callbacks and judges what the
// page asks for; lives as long as the view.
class WebViewReports : public QObject {
    Q_OBJECT
public:
    WebViewReports(WebViewHost::ProgressCallback onProgress, WebViewHost::ErrorCallback onError,
                   QObject* view)
        : QObject(view), onProgress_(std::move(onProgress)), onError_(std::move(onError))
    {
        // The signals are declared in QML and have no C++ type to name, so they are matched by
        // string at run time; a renamed signal or changed parameter would still compile.
        connect(view, SIGNAL(progressReported(int)), this, SLOT(progress(int)));
        connect(view, SIGNAL(errorReported(QString)), this, SLOT(error(QString)));
    }

    // Whether the page may go to url (a navigation, a redirect, a new
    // window): only http and https; anything else is one log line.
    Q_INVOKABLE bool mayOpen(const QUrl& url) const
    {
        if (webViewAddress(url.toString(QUrl::FullyEncoded)))
            return true;
        logEvent(kWebTag, QStringLiteral("不是 http(s) 地址，不打开：") + url.scheme());
        return false;
    }
    Q_INVOKABLE void refused(const QString& what) const
    {
        logEvent(kWebTag, QStringLiteral("网页要的不给：") + what);
    }

public slots:
    void progress(int percent)
    {
        if (onProgress_)
            onProgress_(percent);
    }
    void error(const QString& description)
    {
        if (onError_)
            onError_(description);
    }

private:
    WebViewHost::ProgressCallback onProgress_;
    WebViewHost::ErrorCallback onError_;
};

} // namespace

const QString SystemWebViewHost::kRefusedAddress =
    QStringLiteral("只加载 http 和 https 地址，这个地址不加载");

QQuickItem* SystemWebViewHost::build(const QString& address, ProgressCallback onProgress,
                                     ErrorCallback onError, QQuickItem* parent)
{
    // Without a parent, or with one that has no QML engine, the result is null and onError is not
    // called.
    QQmlEngine* engine = parent ? qmlEngine(parent) : nullptr;
    if (!engine)
        return nullptr;

    QQmlComponent component(
        engine, QUrl(QStringLiteral("qrc:/Tessaro/core/platform/qml/SystemWebView.qml")));
    QQmlContext* context = qmlContext(parent) ? qmlContext(parent) : engine->rootContext();
    // beginCreate leaves the object unfinished, so the properties set below are in place before
    // Component.onCompleted runs in the QML.
    QObject* object = component.beginCreate(context);
    auto* view = qobject_cast<QQuickItem*>(object);
    if (!view) {
        // The object is null if creation failed, which delete accepts, or a non-null object that
        // is not a QQuickItem.
        delete object;
        logEvent(kWebTag, QStringLiteral("网页视图建不起来：") + component.errorString());
        if (onError)
            onError(component.errorString());
        return nullptr;
    }
    const std::optional<QUrl> url = webViewAddress(address);
    view->setProperty("target", url.value_or(QUrl()));
    view->setProperty("refusal", url ? QString() : kRefusedAddress);
    // The two parents differ: the parent item places the view in the scene, while the QObject
    // parent deletes it along with itself.
    view->setParentItem(parent);
    view->setParent(parent);
    // The callbacks are moved away here, so onError must not be used after this point. The reports
    // object is a child of the view and is deleted with it.
    view->setProperty("judge", QVariant::fromValue<QObject*>(
                                   new WebViewReports(std::move(onProgress), std::move(onError), view)));
    component.completeCreate();
    return view;
}

} // namespace tessaro

#include "system_web_view_host.moc"
