#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tessaro {

class StackRouter;

// The window's router for QML (one per engine):
//
//     Router.push("/message/chat?id=" + encodeURIComponent(id))
//     Router.pop()
//
// and the stack that RouterStackView follows. In an engine without a router
// (a bare QML test) every navigation does nothing. A child window's router
// is its own (DesktopChildRoot).
class RouterQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Router)
    QML_SINGLETON
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY changed)
    Q_PROPERTY(QString currentLocation READ currentLocation NOTIFY changed)
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)
public:
    RouterQml(StackRouter* router, QQmlEngine* engine, QObject* parent = nullptr);
    static RouterQml* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    [[nodiscard]] QString currentPath() const;
    [[nodiscard]] QString currentLocation() const;
    [[nodiscard]] bool canPop() const;

    Q_INVOKABLE void go(const QString& location);
    Q_INVOKABLE void push(const QString& location);
    Q_INVOKABLE void replace(const QString& location);
    Q_INVOKABLE bool pop();
    Q_INVOKABLE void pushPage(const QString& component, const QVariantMap& properties = {});

    // The pages of the stack, bottom first: {key, location, component,
    // properties, placement: {kind, section, paneId, conversationId}}.
    Q_INVOKABLE QVariantList pages() const;
    // The component of a QML type of the Tessaro module, made once per engine.
    Q_INVOKABLE QQmlComponent* component(const QString& typeName);

signals:
    void changed();
    void stackReset();
    void pagePushed();
    void topReplaced();
    void pagePopped();
    void pageRemoved(int index);

private:
    QPointer<StackRouter> router_;
    QQmlEngine* engine_;
    QHash<QString, QQmlComponent*> components_;
};

} // namespace tessaro
