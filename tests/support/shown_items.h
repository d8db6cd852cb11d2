#pragma once

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include "qml_harness.h"

namespace tessaro::test {

// Every visible item under root with that objectName, in tree order, through
// the item tree only (sheets and popups hang under the window's overlay
// item, so a window is searched from its content item).
inline QList<QQuickItem*> shownItems(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    for (QQuickItem* child : root->childItems()) {
        if (!shownHere(child))
            continue;
        if (child->objectName() == name)
            found.append(child);
        found.append(shownItems(child, name));
    }
    return found;
}

// The first of them, or null; nothing fails when there is none.
inline QQuickItem* shownItem(QQuickItem* root, const QString& name)
{
    const QList<QQuickItem*> found = shownItems(root, name);
    return found.isEmpty() ? nullptr : found.first();
}
inline QQuickItem* shownItem(QQuickWindow* window, const QString& name)
{
    return shownItem(window->contentItem(), name);
}

} // namespace tessaro::test
