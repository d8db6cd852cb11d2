#pragma once

#include "main_window_rig.h"
#include "qml_harness.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace tessaro::test {

// Finding and tapping items of a rig's window by objectName, as a user
// would: wherever they are (a sheet, menu or dialog over the page
// included), and only ones that are shown, so a hidden twin of the same
// name (the phone header's menu behind the desktop frame's) is passed over.

// A shown and laid-out item of that name in the window now, or null.
inline QQuickItem* shownItem(const MainWindowRig& rig, const QString& name)
{
    return findShownItem(rig.window(), name);
}

// Waits until an item of that name is shown; null when none comes.
inline QQuickItem* waitForShown(MainWindowRig& rig, const QString& name)
{
    QQuickItem* found = nullptr;
    rig.runUntil([&] { return (found = shownItem(rig, name)) != nullptr; }, 40000);
    return found;
}

// An item of that name is on screen now (after a frame).
inline bool shownNow(const MainWindowRig& rig, const QString& name)
{
    rig.window()->grabWindow();
    return shownItem(rig, name) != nullptr;
}

// Waits for the item, then clicks its middle with the mouse, after every
// list around it scrolled it into view.
inline bool clickShown(MainWindowRig& rig, const QString& name)
{
    return tapItem(waitForShown(rig, name));
}

} // namespace tessaro::test
