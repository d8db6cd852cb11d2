#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

enum class QrErrorLevel { Low, Medium };

// The modules of a QR code for the text (version to fit, 8-bit bytes), one
// pixel per module, without a quiet zone; null when the text is empty or
// longer than any code holds.
[[nodiscard]] QImage qrModules(const QString& text, QrErrorLevel level = QrErrorLevel::Low);

// The modules drawn at scale with a white margin of `margin` modules on each
// side: a picture a reader can decode. Null when modules is null.
[[nodiscard]] QImage qrPicture(const QImage& modules, int pixelsPerModule, int margin);

// Draws a text as a QR code filling the item, square black modules on white,
// without a quiet zone of its own (its card gives the margin). `valid` is
// false when no code can hold the text.
class QrPictureItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)
public:
    explicit QrPictureItem(QQuickItem* parent = nullptr);

    [[nodiscard]] const QString& text() const { return text_; }
    void setText(const QString& text);
    [[nodiscard]] bool valid() const { return !modules_.isNull(); }
    void paint(QPainter* painter) override;

signals:
    void textChanged();

private:
    QString text_;
    QImage modules_;
};

} // namespace tessaro
