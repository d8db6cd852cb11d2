/*
 * Builds QML components inside a host item's engine and takes them down again. createQmlView()
 * goes through createQmlObject() and also insists that the result is an item. Creation runs in two
 * stages, so that ownership and initial properties are settled in between.
 */
#include "core/ui/qml_views.h"

#include "core/util/log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace tessaro {

QQmlEngine* engineOf(const QQuickItem* item)
{
    for (const QQuickItem* node = item; node; node = node->parentItem())
        if (QQmlEngine* engine = qmlEngine(node))
            return engine;
    return nullptr;
}

QObject* createQmlObject(QQuickItem* host, const QString& file, const QVariantMap& properties)
{
    QQmlEngine* engine = engineOf(host);
    if (!engine) {
        logEvent(uiLogTag, QStringLiteral("无 QML 引擎，无法显示 ") + file);
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Tessaro/core/ui/qml/") + file));
    QObject* object = nullptr;
    if (!component.isError()) {
        QQmlContext* context = qmlContext(host);
        // A host without a QML context of its own falls back to the engine's root context.
        object = component.beginCreate(context ? context : engine->rootContext());
    }
    if (object) {
        // C++ ownership keeps the JavaScript garbage collector from deleting the object; the
        // parent set next frees it with host.
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        object->setParent(host);
        // The parent is in place before any binding of the new object runs.
        QVariantMap initial = properties;
        if (auto* item = qobject_cast<QQuickItem*>(object))
            item->setParentItem(host);
        else
            initial.insert(QStringLiteral("parent"), QVariant::fromValue(host));
        component.setInitialProperties(object, initial);
        component.completeCreate();
    }
    if (!object || component.isError()) {
        logEvent(uiLogTag, QStringLiteral("无法创建 ") + file + QStringLiteral("：") +
                               component.errorString());
        // An object can exist despite errors, so it is freed here; deleting null does nothing.
        delete object;
        return nullptr;
    }
    return object;
}

QQuickItem* createQmlView(QQuickItem* host, const QString& file, const QVariantMap& properties)
{
    QObject* object = createQmlObject(host, file, properties);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (object && !item) {
        logEvent(uiLogTag, file + QStringLiteral(" 不是界面项"));
        delete object;
    }
    return item;
}

void destroyQmlView(const QPointer<QQuickItem>& view)
{
    if (!view)
        return;
    view->setVisible(false);
    view->setParentItem(nullptr);
    // Without its QObject parent the view no longer dies with host, so the deferred delete alone
    // frees it.
    view->setParent(nullptr);
    view->deleteLater();
}

} // namespace tessaro
