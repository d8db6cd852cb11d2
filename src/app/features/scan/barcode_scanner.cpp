/*
 * Turns camera pictures and image files into lists of QR texts. A camera frame becomes the preview
 * and, when no decode is pending, goes by queued signal to a decoder on a worker thread, whose
 * answer comes back the same way to the scanner's thread. So running_ and decoding_ are touched on
 * that thread alone and need no lock. A picture file is instead decoded directly in the caller's
 * thread.
 */
#include "features/scan/barcode_scanner.h"

#include "features/scan/qr_decoder.h"

#include <QImageReader>

namespace tessaro {

namespace {

// Lives on the scanner's worker thread.
class FrameDecoder final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void decode(const QImage& picture)
    {
        QStringList codes;
        if (std::optional<QString> code = decodeQr(picture))
            codes.append(*code);
        // Emitted for an empty list too: the scanner waits for this answer before it hands over
        // another picture.
        emit decoded(codes);
    }

signals:
    void decoded(const QStringList& codes);
};

} // namespace

std::optional<QString> firstScannedValue(const QStringList& codes)
{
    for (const QString& code : codes) {
        if (!code.isEmpty())
            return code;
    }
    return std::nullopt;
}

QStringList analyzeQrPicture(const QString& path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a photo taken sideways is decoded upright.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        throw std::runtime_error("读不了这张图片：" + reader.errorString().toStdString());
    QStringList codes;
    if (std::optional<QString> code = decodeQr(picture))
        codes.append(*code);
    return codes;
}

BarcodeScanner::BarcodeScanner(std::unique_ptr<ScanCamera> camera, QObject* parent)
    : QObject(parent), camera_(std::move(camera))
{
    auto* decoder = new FrameDecoder;
    // The decoder has no parent, which moveToThread requires; deleteLater on finished frees it
    // instead.
    decoder->moveToThread(&worker_);
    connect(&worker_, &QThread::finished, decoder, &QObject::deleteLater);
    connect(this, &BarcodeScanner::decodeRequested, decoder, &FrameDecoder::decode);
    connect(decoder, &FrameDecoder::decoded, this, &BarcodeScanner::onDecoded);
    worker_.start();
    if (camera_) {
        connect(camera_.get(), &ScanCamera::frame, this, &BarcodeScanner::onFrame);
        connect(camera_.get(), &ScanCamera::torchChanged, this, &BarcodeScanner::stateChanged);
        connect(camera_.get(), &ScanCamera::failed, this, [this](const QString& text) {
            running_ = false;
            error_ = text;
            emit stateChanged();
        });
    }
}

BarcodeScanner::~BarcodeScanner()
{
    // A QThread must not be destroyed while it runs, so this blocks until a decode in progress is
    // done.
    worker_.quit();
    worker_.wait();
}

QCoro::Task<> BarcodeScanner::start()
{
    if (running_)
        co_return;
    // The scanner may be destroyed while the camera starts, so members are touched after the wait
    // only if self still points to it.
    QPointer<BarcodeScanner> self(this);
    try {
        if (!camera_)
            throw ScanCameraError(false, QStringLiteral("没有摄像头"));
        co_await camera_->start();
    } catch (const ScanCameraError& e) {
        if (self) {
            error_ = e.text();
            permissionDenied_ = e.permissionDenied();
            emit stateChanged();
        }
        throw;
    }
    if (!self)
        co_return;
    // Set only once the camera has started; onFrame drops frames that come earlier.
    running_ = true;
    error_.clear();
    permissionDenied_ = false;
    emit stateChanged();
}

QCoro::Task<> BarcodeScanner::stop()
{
    if (!running_)
        co_return;
    // Cleared before the wait, so frames and decode answers that arrive while the camera stops are
    // ignored.
    running_ = false;
    emit stateChanged();
    co_await camera_->stop();
}

void BarcodeScanner::toggleTorch()
{
    if (hasTorch())
        camera_->setTorch(!camera_->torchOn());
}

void BarcodeScanner::onFrame(const QImage& picture)
{
    if (!running_)
        return;
    preview_ = picture;
    emit previewChanged();
    // The preview is already updated here. Example: while A is decoded, B and C are only shown;
    // after A's answer, D is the next one decoded.
    if (decoding_)
        return;
    decoding_ = true;
    emit decodeRequested(picture);
}

void BarcodeScanner::onDecoded(const QStringList& codes)
{
    // Cleared even when stopped, or no picture would be decoded after the next start.
    decoding_ = false;
    if (running_ && !codes.isEmpty())
        emit detected(codes);
}

} // namespace tessaro

#include "barcode_scanner.moc"
