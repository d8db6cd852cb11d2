#include "qml_harness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>

namespace tessaro::test {
namespace {

// Depth first, each object once: an item is both a visual child and, mostly,
// a QObject child of its parent, and walking both lists at every level
// doubles the work per level (a miss in a deep window never ends).
QObject* search(QObject* node, const QString& name, QSet<const QObject*>& seen)
{
    if (!node || seen.contains(node))
        return nullptr;
    seen.insert(node);
    if (node->objectName() == name)
        return node;
    if (auto* window = qobject_cast<QQuickWindow*>(node))
        if (auto* found = search(window->contentItem(), name, seen))
            return found;
    if (auto* item = qobject_cast<QQuickItem*>(node))
        for (auto* child : item->childItems())
            if (auto* found = search(child, name, seen))
                return found;
    for (auto* child : node->children())
        if (auto* found = search(child, name, seen))
            return found;
    return nullptr;
}

} // namespace

QObject* findByName(QObject* root, const QString& objectName)
{
    QSet<const QObject*> seen;
    return search(root, objectName, seen);
}

QQuickItem* findItem(QObject* root, const QString& objectName)
{
    return qobject_cast<QQuickItem*>(findByName(root, objectName));
}

bool waitForFirstFrame(QQuickWindow* window, int timeoutMs)
{
    QSignalSpy spy(window, &QQuickWindow::frameSwapped);
    return spy.count() > 0 || spy.wait(timeoutMs);
}

} // namespace tessaro::test
