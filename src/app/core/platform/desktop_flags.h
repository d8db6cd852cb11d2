#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tessaro {

// The desktop switches of the window whose engine reads them, for QML:
//
//     DesktopFlags.wideLayout(Window.width)   // three columns or the phone layout
//
// One instance per engine, made from that window's container.
class DesktopFlags : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool desktopFeatures READ desktopFeatures CONSTANT)
    Q_PROPERTY(bool desktopShell READ desktopShell CONSTANT)
public:
    DesktopFlags(bool desktopFeatures, bool desktopShell, QObject* parent = nullptr);

    static DesktopFlags* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    [[nodiscard]] bool desktopFeatures() const { return desktopFeatures_; }
    [[nodiscard]] bool desktopShell() const { return desktopShell_; }
    // realWidth: the real window width (Window.width), not a column's.
    Q_INVOKABLE bool wideLayout(double realWidth) const;

private:
    bool desktopFeatures_;
    bool desktopShell_;
};

} // namespace tessaro
