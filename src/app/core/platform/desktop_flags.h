#pragma once

#include "core/platform/desktop_frame_count.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tessaro {

// The desktop switches of the window whose engine reads them, for QML:
//
//     DesktopFlags.wideLayout(Window.width)   // three columns or the phone layout
//     DesktopFlags.frames.count               // full-window frames on screen
//
// One instance per engine, made from that window's container.
class DesktopFlags : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool desktopFeatures READ desktopFeatures CONSTANT)
    Q_PROPERTY(bool desktopShell READ desktopShell CONSTANT)
    Q_PROPERTY(tessaro::DesktopFrameCount* frames READ frames CONSTANT)
public:
    // frames: the window's count; null gives these flags a count of their own.
    DesktopFlags(bool desktopFeatures, bool desktopShell, DesktopFrameCount* frames = nullptr,
                 QObject* parent = nullptr);

    static DesktopFlags* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    [[nodiscard]] bool desktopFeatures() const { return desktopFeatures_; }
    [[nodiscard]] bool desktopShell() const { return desktopShell_; }
    [[nodiscard]] DesktopFrameCount* frames() const { return frames_; }
    // realWidth: the real window width (Window.width), not a column's.
    Q_INVOKABLE bool wideLayout(double realWidth) const;

private:
    bool desktopFeatures_;
    bool desktopShell_;
    QPointer<DesktopFrameCount> frames_;
};

} // namespace tessaro
