#pragma once

#include <QString>
#include <optional>

namespace tessaro {

// What kind of local-media failure an error means.
enum class CallMediaFailure { microphone, camera, both, device, unknown };

// What to do with a remote track.
enum class RemoteStreamAction { adoptProvided, wrapTrack, ignore };

// Read from the error's text: a missing device first, then a refused
// permission by the device kinds it names.
[[nodiscard]] CallMediaFailure classifyMediaFailure(const QString& error, bool video);

// A track event with streams adopts the first; a video track without a
// stream, while no remote video is shown, is wrapped; anything else ignored.
[[nodiscard]] RemoteStreamAction chooseRemoteStreamAction(bool remoteHasVideo, bool hasStreams,
                                                          const QString& kind);

// The window handle a screen-share source id names: a positive decimal
// number after trimming; none for anything else.
[[nodiscard]] std::optional<qint64> windowHandleOf(const std::optional<QString>& sourceId);

} // namespace tessaro
