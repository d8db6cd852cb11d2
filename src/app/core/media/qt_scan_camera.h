/*
 * Declares the QtMultimedia camera, which owns its device, capture session and frame sink
 * together.
 */
#pragma once

#include "core/media/scan_camera.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QVideoSink>

namespace tessaro {

// The system's default camera through QtMultimedia. Without one, start
// fails.
class QtScanCamera final : public ScanCamera {
    Q_OBJECT
public:
    explicit QtScanCamera(QObject* parent = nullptr);

    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    [[nodiscard]] bool hasTorch() const override;
    [[nodiscard]] bool torchOn() const override;
    void setTorch(bool on) override;

private:
    // Null until start finds a device. Declared before session_, so it is destroyed after the
    // session that refers to it.
    std::unique_ptr<QCamera> camera_;
    QMediaCaptureSession session_;
    QVideoSink sink_;
};

} // namespace tessaro
