#include "domain/call/desktop_screen_capture.h"

#include "core/util/log.h"
#include "core/util/uuid.h"
#include "domain/call/webrtc_call_media_engine.h"

#include <stdexcept>

namespace tessaro {

MediaSourceSpec desktopScreenSource(const std::optional<QString>& sourceId)
{
    if (const std::optional<qint64> handle = windowHandleOf(sourceId))
        return MediaSourceSpec::windowCapture(quint64(*handle));
    return MediaSourceSpec::of(MediaSourceKind::screen);
}

QCoro::Task<LocalMediaStream> captureDesktopScreen(const CallMediaSources& sources,
                                                   std::optional<QString> sourceId, bool withAudio)
{
    LocalMediaStream stream;
    const std::optional<MediaSourceSpec> picture =
        sources.screen ? sources.screen(sourceId) : std::nullopt;
    if (picture && picture->isVideo()) {
        // Tried once here, so a share that cannot start fails before
        // anything is sent; the error names the device's problem.
        if (const QString failure = probeMediaSource(*picture); !failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        stream.videoTracks.append(
            std::make_shared<LocalMediaTrack>(uuidV4(), QStringLiteral("video"), *picture));
    }
    if (withAudio && sources.computerSound) {
        if (const QString failure = probeMediaSource(*sources.computerSound); failure.isEmpty())
            stream.audioTracks.append(std::make_shared<LocalMediaTrack>(
                uuidV4(), QStringLiteral("audio"), *sources.computerSound));
        else
            logEvent(u"[桌面共享]", QStringLiteral("取不到电脑声音（只共享画面）：") + failure);
    }
    co_return stream;
}

void disposeStreamQuietly(LocalMediaStream& stream)
{
    try {
        stream.stop();
        stream = LocalMediaStream{};
    } catch (const std::exception& e) {
        logEvent(u"[桌面共享]", QStringLiteral("释放屏幕流失败：") + QString::fromUtf8(e.what()));
    }
}

void watchSharedWindow(const std::optional<QString>& sourceId)
{
    // A window that goes away ends its own capture (ximagesrc fails), so
    // the handle is all there is to take.
    (void)windowHandleOf(sourceId);
}

} // namespace tessaro
