#pragma once

#include <QObject>
#include <Qt>
#include <QString>

class QQuickItem;
class QQuickWindow;

namespace tessaro::test {

// Finds an object by objectName under root (the root itself included); for a
// window, its content item's tree is searched too. Fails the test when absent.
QObject* findByName(QObject* root, const QString& objectName);
QQuickItem* findItem(QObject* root, const QString& objectName);
// The first item of that name that is shown and laid out (visible, with a
// width), passing over hidden ones of the same name; null when none is.
QQuickItem* findShownItem(QObject* root, const QString& objectName);

// An item view keeps the delegates it let go of in a pool for reuse, only
// culled: isVisible() still holds for them and their old content, though
// they show nothing. Told apart for delegates that take their index as a
// property (the item at that index is another one).
bool pooledDelegate(const QQuickItem* item);
// Visible and not a pooled delegate: what a walk down the item tree checks
// at each level.
bool shownHere(const QQuickItem* item);

// Waits (on the real event loop) until the window has rendered a frame.
bool waitForFirstFrame(QQuickWindow* window, int timeoutMs = 5000);

// Taps an item as a user would: lays the window out, scrolls every list
// around the item until it is on screen, then clicks its centre. False when
// the item is missing or hidden.
bool tapItem(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton);

} // namespace tessaro::test
