#include "qml_harness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace tessaro::test {
namespace {

// Depth first, each object once: an item is both a visual child and, mostly,
// a QObject child of its parent, and walking both lists at every level
// doubles the work per level (a miss in a deep window never ends).
QObject* search(QObject* node, const std::function<bool(QObject*)>& accept,
                QSet<const QObject*>& seen)
{
    if (!node || seen.contains(node))
        return nullptr;
    seen.insert(node);
    if (accept(node))
        return node;
    if (auto* window = qobject_cast<QQuickWindow*>(node))
        if (auto* found = search(window->contentItem(), accept, seen))
            return found;
    if (auto* item = qobject_cast<QQuickItem*>(node))
        for (auto* child : item->childItems())
            if (auto* found = search(child, accept, seen))
                return found;
    for (auto* child : node->children())
        if (auto* found = search(child, accept, seen))
            return found;
    return nullptr;
}

} // namespace

QObject* findByName(QObject* root, const QString& objectName)
{
    QSet<const QObject*> seen;
    return search(root, [&](QObject* node) { return node->objectName() == objectName; }, seen);
}

bool pooledDelegate(const QQuickItem* item)
{
    const QQuickItem* content = item->parentItem();
    QQuickItem* view = content ? content->parentItem() : nullptr;
    if (!view || !view->inherits("QQuickItemView") ||
        view->property("contentItem").value<QQuickItem*>() != content)
        return false;
    bool numbered = false;
    const int index = item->property("index").toInt(&numbered);
    if (!numbered)
        return false;
    QQuickItem* live = nullptr;
    QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, live),
                              Q_ARG(int, index));
    return live != item;
}

bool shownHere(const QQuickItem* item)
{
    return item->isVisible() && !pooledDelegate(item);
}

QQuickItem* findShownItem(QObject* root, const QString& objectName)
{
    const auto inPool = [](const QQuickItem* item) {
        for (; item; item = item->parentItem())
            if (pooledDelegate(item))
                return true;
        return false;
    };
    QSet<const QObject*> seen;
    return qobject_cast<QQuickItem*>(search(
        root,
        [&](QObject* node) {
            auto* item = qobject_cast<QQuickItem*>(node);
            return item && item->objectName() == objectName && item->isVisible() &&
                   item->width() > 0 && !inPool(item);
        },
        seen));
}

QQuickItem* findItem(QObject* root, const QString& objectName)
{
    return qobject_cast<QQuickItem*>(findByName(root, objectName));
}

bool tapItem(QQuickItem* item, Qt::MouseButton button)
{
    if (!item || !item->isVisible() || !item->window())
        return false;
    QQuickWindow* window = item->window();
    // Positioners place their items when polished, and one polish can size
    // what the next one places (a sheet sized by its content's height): draw
    // until the target stops moving before aiming, or a scroll below would
    // be judged against a half-laid-out view.
    const auto settleLayout = [&] {
        QRectF last;
        for (int round = 0; round < 8; ++round) {
            window->grabWindow();
            const QRectF now = item->mapRectToScene(item->boundingRect());
            if (round > 0 && now == last)
                return;
            last = now;
        }
    };
    settleLayout();
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        const QVariant contentY = up->property("contentY");
        if (!contentY.isValid() || !up->property("contentHeight").isValid())
            continue;
        const QPointF inView = item->mapToItem(up, QPointF(0, 0));
        const qreal room = up->property("contentHeight").toReal() - up->height();
        if (inView.y() < 0 || inView.y() + item->height() > up->height())
            up->setProperty("contentY", qBound<qreal>(0, contentY.toReal() + inView.y() - 20,
                                                      qMax<qreal>(0, room)));
    }
    settleLayout();
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, button, {}, centre.toPoint());
    return true;
}

bool waitForFirstFrame(QQuickWindow* window, int timeoutMs)
{
    QSignalSpy spy(window, &QQuickWindow::frameSwapped);
    return spy.count() > 0 || spy.wait(timeoutMs);
}

} // namespace tessaro::test
