#pragma once

#include "core/i18n/app_i18n.h"
#include "core/platform/window_context.h"
#include "core/webrtc/call_media_stream.h"
#include "domain/call/call_view_state.h"
#include "qml_harness.h"
#include "window_harness.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstring>
#include <memory>

namespace tessaro::test {

// A call view state of one phase.
inline CallViewState callState(CallPhase phase, bool video, qint64 callTime = 0)
{
    CallViewState state;
    state.session.phase = phase;
    state.session.peerId = QStringLiteral("u-bob");
    state.session.peerName = QStringLiteral("Bob <b>Builder</b>");
    state.session.type = video ? 1 : 0;
    state.session.callTime = callTime;
    return state;
}

// Colour bars, as a camera's test pattern shows them.
inline QImage testPattern(QSize size = {320, 240})
{
    QImage image(size, QImage::Format_ARGB32);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green,
                           Qt::magenta, Qt::red, Qt::blue, Qt::black};
    QPainter painter(&image);
    const int w = size.width() / 8;
    for (int i = 0; i < 8; ++i)
        painter.fillRect(i * w, 0, i == 7 ? size.width() - 7 * w : w, size.height(), bars[i]);
    return image;
}

// Puts one picture into the stream's sink, as the decoder does.
inline void showPicture(CallMediaStream& stream, const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y),
                    size_t(image.width()) * 4);
    frame.unmap();
    stream.videoSink()->setVideoFrame(frame);
}

// A window of the harness with the English table loaded, to build call
// screens in.
struct CallScreenWindow {
    WindowHarness harness;
    WindowContext* context = nullptr;

    CallScreenWindow()
    {
        context = harness.hub().createWindow({});
        context->container().read(appI18nProvider).load(QStringLiteral("en"));
    }

    // Creates the QML text's root with the given initial properties.
    std::unique_ptr<QObject> create(const QByteArray& qml, const QVariantMap& properties,
                                    QString* error = nullptr)
    {
        QQmlComponent component(context->engine());
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/CallScreen.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
        if (!root && error)
            *error = component.errorString();
        return root;
    }
};

// Saves a grab of window under TESSARO_SHOT_DIR (nothing without it).
inline void saveGrab(QQuickWindow* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The colour at an item's point (in the item's coordinates) on a grab.
inline QColor colourAt(const QImage& grab, QQuickItem* item, QPointF at)
{
    const QPointF p = item->mapToScene(at);
    return QColor(grab.pixel(int(p.x()), int(p.y())));
}

} // namespace tessaro::test
