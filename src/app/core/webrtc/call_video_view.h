#pragma once

#include "core/webrtc/call_media_stream.h"

#include <QMetaObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// The on-screen picture of one call stream. It paints the newest frame of the
// stream's video sink itself, so the software renderer (and a grab offscreen)
// shows real frames; the dark placeholder shows until a stream is bound.
class CallVideoView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tessaro::CallMediaStream* stream READ stream WRITE setStream NOTIFY streamChanged)
    Q_PROPERTY(Fit fit READ fit WRITE setFit NOTIFY fitChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)
    // Rounds the corners of the picture and of the placeholder.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    enum Fit { Cover, Contain };
    Q_ENUM(Fit)

    explicit CallVideoView(QQuickItem* parent = nullptr);
    ~CallVideoView() override;

    [[nodiscard]] CallMediaStream* stream() const { return stream_; }
    void setStream(CallMediaStream* stream);
    [[nodiscard]] Fit fit() const { return fit_; }
    void setFit(Fit fit);
    [[nodiscard]] bool ready() const { return !stream_.isNull(); }
    [[nodiscard]] QSize frameSize() const { return frameSize_; }
    [[nodiscard]] qreal radius() const { return radius_; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

signals:
    void streamChanged();
    void fitChanged();
    void readyChanged();
    // A new size of the rendered video, once per change.
    void frameSizeChanged();
    void radiusChanged();

private:
    void bind();
    void unbind();
    void onFrame();
    [[nodiscard]] QString videoTrackIds() const;

    QPointer<CallMediaStream> stream_;
    QString boundTrackIds_;
    QSize frameSize_;
    Fit fit_ = Cover;
    qreal radius_ = 0;
    QMetaObject::Connection frameConnection_;
    QMetaObject::Connection tracksConnection_;
};

} // namespace tessaro
