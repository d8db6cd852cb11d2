#pragma once

#include "core/media/scan_camera.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <memory>
#include <optional>

namespace tessaro {

// The first code of a detection that is not empty.
[[nodiscard]] std::optional<QString> firstScannedValue(const QStringList& codes);

// The codes of one picture file: fails when the file is no readable picture,
// an empty list when it holds no QR code.
[[nodiscard]] QStringList analyzeQrPicture(const QString& path);

// Reads QR codes through a camera: the newest picture for the preview, each
// picture decoded on a worker thread while the previous one is done (the
// ones that come meanwhile are skipped), the codes of a picture while it
// runs as `detected`. The camera's state: running, the last error and
// whether it was a refused permission, the torch.
class BarcodeScanner final : public QObject {
    Q_OBJECT
public:
    explicit BarcodeScanner(std::unique_ptr<ScanCamera> camera, QObject* parent = nullptr);
    ~BarcodeScanner() override;

    // Fails with ScanCameraError; the error stays in the state.
    QCoro::Task<> start();
    QCoro::Task<> stop();

    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] const QString& error() const { return error_; }
    [[nodiscard]] bool permissionDenied() const { return permissionDenied_; }
    [[nodiscard]] bool hasTorch() const { return camera_ && camera_->hasTorch(); }
    [[nodiscard]] bool torchOn() const { return camera_ && camera_->torchOn(); }
    void toggleTorch();
    [[nodiscard]] const QImage& preview() const { return preview_; }

signals:
    void detected(const QStringList& codes);
    void stateChanged();
    void previewChanged();
    // To the worker.
    void decodeRequested(const QImage& picture);

private:
    void onFrame(const QImage& picture);
    void onDecoded(const QStringList& codes);

    std::unique_ptr<ScanCamera> camera_;
    QThread worker_;
    bool running_ = false;
    bool decoding_ = false;
    QString error_;
    bool permissionDenied_ = false;
    QImage preview_;
};

} // namespace tessaro
