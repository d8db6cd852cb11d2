#include "qml_harness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

namespace tessaro::test {
namespace {

QObject* search(QObject* node, const QString& name)
{
    if (!node)
        return nullptr;
    if (node->objectName() == name)
        return node;
    if (auto* window = qobject_cast<QQuickWindow*>(node))
        if (auto* found = search(window->contentItem(), name))
            return found;
    if (auto* item = qobject_cast<QQuickItem*>(node))
        for (auto* child : item->childItems())
            if (auto* found = search(child, name))
                return found;
    for (auto* child : node->children())
        if (auto* found = search(child, name))
            return found;
    return nullptr;
}

} // namespace

QObject* findByName(QObject* root, const QString& objectName)
{
    return search(root, objectName);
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
