/*
 * Runs the default camera and hands its video frames on as images. Frames flow from the capture
 * session into the sink, whose signal is converted and emitted again as frame. The first
 * successful device lookup in start creates the camera, and stop keeps it for the next start.
 * Until then the torch reads as absent and off.
 */
#include "core/media/qt_scan_camera.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QVideoFrame>

namespace tessaro {

QtScanCamera::QtScanCamera(QObject* parent) : ScanCamera(parent)
{
    session_.setVideoSink(&sink_);
    connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
        // A frame that cannot be converted gives a null image and is dropped.
        const QImage picture = f.toImage();
        if (!picture.isNull())
            emit frame(picture);
    });
}

QCoro::Task<> QtScanCamera::start()
{
    if (!camera_) {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        // Throwing before camera_ is set lets a later start look for a device again.
        if (device.isNull())
            throw ScanCameraError(false, QStringLiteral("这台机器没有摄像头"));
        camera_ = std::make_unique<QCamera>(device);
        session_.setCamera(camera_.get());
        connect(camera_.get(), &QCamera::errorOccurred, this,
                [this](QCamera::Error, const QString& text) { emit failed(text); });
    }
    camera_->start();
    // An error present right after the call is thrown to the caller; later ones arrive through
    // failed.
    if (camera_->error() != QCamera::NoError)
        throw ScanCameraError(false, camera_->errorString());
    co_return;
}

QCoro::Task<> QtScanCamera::stop()
{
    if (camera_)
        camera_->stop();
    co_return;
}

bool QtScanCamera::hasTorch() const
{
    return camera_ && camera_->isTorchModeSupported(QCamera::TorchOn);
}

bool QtScanCamera::torchOn() const
{
    return camera_ && camera_->torchMode() == QCamera::TorchOn;
}

void QtScanCamera::setTorch(bool on)
{
    if (!hasTorch())
        return;
    camera_->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    emit torchChanged();
}

} // namespace tessaro
