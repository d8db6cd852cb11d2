#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

class ScanPageModel;

// The camera's newest picture, filling the item (cropped to cover it).
// Painted, so it shows with the software renderer and in grabs.
class ScanPreviewItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tessaro::ScanPageModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
public:
    explicit ScanPreviewItem(QQuickItem* parent = nullptr);

    [[nodiscard]] ScanPageModel* model() const { return model_; }
    void setModel(ScanPageModel* model);
    [[nodiscard]] bool hasPicture() const;
    void paint(QPainter* painter) override;

signals:
    void modelChanged();
    void pictureChanged();

private:
    QPointer<ScanPageModel> model_;
};

} // namespace tessaro
