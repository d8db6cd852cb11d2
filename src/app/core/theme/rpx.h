#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQmlIntegration>

namespace tessaro {

class RpxScope;

// The screen-relative sizes of one item, in logical pixels: the presented
// width of the nearest enclosing RpxScope (or of the window when there is
// none), one design pixel of it (`unit`), the height of our own title bars and
// the safe insets. Follows the item when it moves to another scope or window.
class RpxAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal layoutWidth READ layoutWidth NOTIFY changed)
    Q_PROPERTY(qreal unit READ unit NOTIFY changed)
    Q_PROPERTY(qreal customBarHeight READ customBarHeight NOTIFY changed)
    Q_PROPERTY(qreal statusBarHeight READ statusBarHeight NOTIFY changed)
    Q_PROPERTY(qreal bottomSafeHeight READ bottomSafeHeight NOTIFY changed)

public:
    explicit RpxAttached(QObject* attachee);

    [[nodiscard]] qreal layoutWidth() const { return layoutWidth_; }
    [[nodiscard]] qreal unit() const;
    [[nodiscard]] qreal rpx(qreal value) const { return unit() * value; }
    [[nodiscard]] qreal customBarHeight() const { return rpx(100); }
    [[nodiscard]] qreal statusBarHeight() const { return statusBarHeight_; }
    [[nodiscard]] qreal bottomSafeHeight() const { return bottomSafeHeight_; }

signals:
    void changed();

private:
    void rewire();
    void refresh();

    // Where the search for a scope starts: the attachee's parent item, or for
    // an object that is not an item (a popup), the item it was declared in.
    QPointer<QQuickItem> item_;
    bool includeItself_ = false;
    QPointer<RpxScope> scope_;
    QList<QMetaObject::Connection> links_;
    qreal layoutWidth_ = 0;
    qreal statusBarHeight_ = 0;
    qreal bottomSafeHeight_ = 0;
};

// `Rpx.unit`, `Rpx.customBarHeight`, ... in QML, measured where the item stands.
class Rpx : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rpx is an attached property")
    QML_ATTACHED(RpxAttached)

public:
    static RpxAttached* qmlAttachedProperties(QObject* object) { return new RpxAttached(object); }

    // The same values for C++ code that lays out or sizes QML items.
    [[nodiscard]] static RpxAttached* of(QObject* object);
};

// value design pixels, in logical pixels, where item stands.
[[nodiscard]] qreal rpx(QObject* item, qreal value);
[[nodiscard]] qreal customBarHeight(QObject* item);
[[nodiscard]] qreal statusBarHeight(QObject* item);
[[nodiscard]] qreal bottomSafeHeight(QObject* item);

} // namespace tessaro
