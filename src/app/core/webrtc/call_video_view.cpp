/*
 * Paints the newest frame of a bound CallMediaStream in a Qt Quick item. setStream drops the old
 * connections and calls bind, which records the track id, connects to the sink and to the stream's
 * changed and destroyed signals, and finally calls onFrame. onFrame only tracks the size and asks
 * for a repaint; paint fetches the frame from the sink itself. Each rebind must call unbind first,
 * or the old connections would stay and handlers would run twice.
 */
#include "core/webrtc/call_video_view.h"

#include "core/util/log.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

namespace tessaro {

namespace {
constexpr QStringView kCallVideoTag = u"[通话]";
const QColor kPlaceholder(0x2A, 0x2D, 0x34);
} // namespace

CallVideoView::CallVideoView(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    setFillColor(kPlaceholder);
}

CallVideoView::~CallVideoView()
{
    // Cuts the connections while the members the handlers use still exist; QObject's own cleanup
    // comes only later.
    unbind();
}

QString CallVideoView::videoTrackIds() const
{
    return stream_ && stream_->hasVideo() ? stream_->id() + QStringLiteral(":video") : QString();
}

void CallVideoView::setStream(CallMediaStream* stream)
{
    const QString ids =
        stream && stream->hasVideo() ? stream->id() + QStringLiteral(":video") : QString();
    // The ids are compared too, so setting the same stream again still rebinds if its picture
    // state differs from the one last bound.
    if (stream == stream_ && ids == boundTrackIds_)
        return;
    const bool wasReady = ready();
    // Must run before stream_ changes, because unbind finds the destroyed connection through the
    // old pointer.
    unbind();
    stream_ = stream;
    bind();
    emit streamChanged();
    if (wasReady != ready())
        emit readyChanged();
    update();
}

void CallVideoView::bind()
{
    boundTrackIds_ = videoTrackIds();
    // Forgetting the old size makes the next stream's first frame report its size even when the
    // two are equal.
    if (frameSize_ != QSize()) {
        frameSize_ = QSize();
        emit frameSizeChanged();
    }
    if (!stream_)
        return;
    logEvent(kCallVideoTag, QStringLiteral("画面绑流：") + stream_->id() + QStringLiteral(" 画面轨=[") +
                       boundTrackIds_ + QStringLiteral("]"));
    frameConnection_ = connect(stream_->videoSink(), &QVideoSink::videoFrameChanged, this,
                               &CallVideoView::onFrame);
    // A stream that gains or loses its picture is bound again.
    tracksConnection_ = connect(stream_, &CallMediaStream::changed, this, [this] {
        if (videoTrackIds() == boundTrackIds_)
            return;
        unbind();
        bind();
        update();
    });
    // Qt clears each QPointer to an object before emitting destroyed, so stream_ is already null
    // here: ready() is false and unbind skips the stream.
    connect(stream_, &QObject::destroyed, this, [this] {
        unbind();
        emit readyChanged();
        update();
    });
    // The sink may already hold a frame; this picks up its size without waiting for the next one.
    onFrame();
}

void CallVideoView::unbind()
{
    disconnect(frameConnection_);
    disconnect(tracksConnection_);
    if (stream_)
        disconnect(stream_, &QObject::destroyed, this, nullptr);
}

void CallVideoView::setFit(Fit fit)
{
    if (fit_ == fit)
        return;
    fit_ = fit;
    emit fitChanged();
    update();
}

void CallVideoView::onFrame()
{
    if (!stream_)
        return;
    const QSize size = stream_->videoSink()->videoSize();
    // An empty size, as when the sink has no frame, leaves the last known size in place.
    if (size.width() > 0 && size.height() > 0 && size != frameSize_) {
        frameSize_ = size;
        logEvent(kCallVideoTag, QStringLiteral("画面尺寸：%1x%2").arg(size.width()).arg(size.height()));
        emit frameSizeChanged();
    }
    update();
}

void CallVideoView::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius_, radius))
        return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void CallVideoView::paint(QPainter* painter)
{
    const QRectF area = boundingRect();
    if (radius_ > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(area, radius_, radius_);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipPath(rounded);
    }
    // Drawn first, so it stays visible without a frame and fills the bars that Contain leaves.
    painter->fillRect(area, kPlaceholder);
    if (!stream_ || !stream_->videoEnabled())
        return;
    QVideoFrame frame = stream_->videoSink()->videoFrame();
    if (!frame.isValid())
        return;
    // The pictures come as RGBA in memory: drawn straight from it. The
    // frame's own conversion (toImage) goes through a graphics context of
    // its own and costs tens of milliseconds a picture on a software
    // renderer: on a busy core the window drew fewer, older pictures and
    // answered everything else late.
    const QImage::Format format = QVideoFrameFormat::imageFormatFromPixelFormat(frame.pixelFormat());
    const bool mapped = format != QImage::Format_Invalid && frame.map(QVideoFrame::ReadOnly);
    // On the mapped path this image only borrows the frame's memory, so unmap has to wait until
    // after drawImage.
    const QImage image = mapped ? QImage(frame.bits(0), frame.width(), frame.height(),
                                         frame.bytesPerLine(0), format)
                                : frame.toImage();
    if (image.isNull()) {
        if (mapped)
            frame.unmap();
        return;
    }
    // For a 640x480 frame in a 320x320 item, Cover gives about 427x320 and Contain 320x240; the
    // target is then centred, so Cover overhangs equally on both sides.
    const QSizeF scaled = QSizeF(image.size())
                              .scaled(area.size(), fit_ == Cover ? Qt::KeepAspectRatioByExpanding
                                                                 : Qt::KeepAspectRatio);
    const QRectF target(area.center().x() - scaled.width() / 2,
                        area.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
    painter->save();
    // Cuts off Cover's overhang. With a radius the rounded clip is already active, and setClipRect
    // would replace it.
    if (radius_ <= 0)
        painter->setClipRect(area);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(target, image);
    painter->restore();
    if (mapped)
        frame.unmap();
}

} // namespace tessaro
