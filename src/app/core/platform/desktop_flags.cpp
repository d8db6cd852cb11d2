/*
 * Hands one window's desktop switches to QML. create finds the window through the engine and reads
 * the values from its container; the two booleans are copied, so they stay fixed for the life of
 * the object.
 */
#include "core/platform/desktop_flags.h"

#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_context.h"

#include <QQmlEngine>

namespace tessaro {

DesktopFlags::DesktopFlags(bool desktopFeatures, bool desktopShell, DesktopFrameCount* frames,
                           QObject* parent)
    : QObject(parent), desktopFeatures_(desktopFeatures), desktopShell_(desktopShell),
      frames_(frames ? frames : new DesktopFrameCount(this))
{}

DesktopFlags* DesktopFlags::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    // An engine outside any window (a bare QML test) gets the phone layout.
    WindowContext* context = WindowContext::of(qmlEngine);
    if (!context)
        return new DesktopFlags(false, false);
    WindowContainer& container = context->container();
    // The count belongs to the container and is shared with its other readers; only a count made
    // by the constructor is a child of the flags.
    return new DesktopFlags(container.read(desktopFeaturesProvider),
                            container.read(desktopShellProvider),
                            &container.read(desktopFrameActiveProvider));
}

bool DesktopFlags::wideLayout(double realWidth) const
{
    return desktopWideLayout(desktopFeatures_, realWidth);
}

} // namespace tessaro
