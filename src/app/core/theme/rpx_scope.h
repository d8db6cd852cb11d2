#pragma once

#include <QQuickItem>
#include <QtQmlIntegration>

namespace tessaro {

// Sets the width that design pixels are measured against for everything
// inside it: a phone is 750 design pixels wide, so one rpx inside the scope is
// referenceWidth / 750. The reference is the scope's own width unless set
// (a 500-wide phone column inside a wider area, a 300 px side panel). The safe
// insets are those of the presented area (0 on the desktop).
//
// The scope's own size belongs to the area around it: Rpx on the scope item
// itself answers for the enclosing scope, so a scope can derive its reference
// from the outer one without a loop.
class RpxScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal referenceWidth READ referenceWidth WRITE setReferenceWidth RESET
                   resetReferenceWidth NOTIFY metricsChanged)
    Q_PROPERTY(qreal unit READ unit NOTIFY metricsChanged)
    Q_PROPERTY(
        qreal statusBarHeight READ statusBarHeight WRITE setStatusBarHeight NOTIFY metricsChanged)
    Q_PROPERTY(qreal bottomSafeHeight READ bottomSafeHeight WRITE setBottomSafeHeight NOTIFY
                   metricsChanged)

public:
    static constexpr qreal kDesignWidth = 750;

    explicit RpxScope(QQuickItem* parent = nullptr);

    [[nodiscard]] qreal referenceWidth() const;
    void setReferenceWidth(qreal width);
    void resetReferenceWidth();
    [[nodiscard]] qreal unit() const { return referenceWidth() / kDesignWidth; }

    [[nodiscard]] qreal statusBarHeight() const { return statusBarHeight_; }
    void setStatusBarHeight(qreal height);
    [[nodiscard]] qreal bottomSafeHeight() const { return bottomSafeHeight_; }
    void setBottomSafeHeight(qreal height);

signals:
    void metricsChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    std::optional<qreal> referenceWidth_;
    qreal statusBarHeight_ = 0;
    qreal bottomSafeHeight_ = 0;
};

} // namespace tessaro
