#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// Draws a text as a QR code (libqrencode), black modules on white with a
// quiet zone. `valid` is false when the text is empty or too long for a
// code; the view shows its placeholder then.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)
public:
    // Longer texts are not tried: no code of a usable size holds them.
    static constexpr int kMaxBytes = 1024;

    explicit QrCodeItem(QQuickItem* parent = nullptr);

    [[nodiscard]] const QString& text() const { return text_; }
    void setText(const QString& text);
    [[nodiscard]] bool valid() const { return !modules_.isNull(); }

    // One pixel per module, without the quiet zone; null when it cannot be made.
    [[nodiscard]] static QImage encode(const QString& text);

    void paint(QPainter* painter) override;

signals:
    void textChanged();

private:
    QString text_;
    QImage modules_;
};

} // namespace tessaro
