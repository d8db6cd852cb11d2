#pragma once

#include "core/webrtc/local_media_track.h"
#include "core/webrtc/media_source.h"
#include "domain/call/call_media_failure.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tessaro {

struct CallMediaSources;

// The helpers that share the desktop, for one-to-one and group calls alike.

// What the X11 capture takes for a share source id: the window that the id
// names (windowHandleOf), else the whole screen.
[[nodiscard]] MediaSourceSpec desktopScreenSource(const std::optional<QString>& sourceId);

// The desktop source (none: the whole screen) as a stream: one picture
// track, and with `withAudio` the computer's sound when this machine can
// capture it (left out, with one log line, when it cannot). `sources` are
// the window's: the desktop devices, or test patterns only where the call
// media options ask for them. A picture that cannot be captured (no X11
// display) fails with the device's error; a source list without a screen
// gives a stream without a picture.
QCoro::Task<LocalMediaStream> captureDesktopScreen(const CallMediaSources& sources,
                                                   std::optional<QString> sourceId, bool withAudio);

// Stops every track of the stream and lets it go; a failure is logged
// "[桌面共享] 释放屏幕流失败：" and never thrown.
void disposeStreamQuietly(LocalMediaStream& stream);

// Reads the shared window's handle and nothing more: the desktop keeps no
// watch on a shared window.
void watchSharedWindow(const std::optional<QString>& sourceId);

} // namespace tessaro
