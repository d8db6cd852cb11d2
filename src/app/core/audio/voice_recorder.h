#pragma once

#include "core/audio/recording.h"
#include "core/platform/provider.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace tessaro {

// Records a voice message from the microphone into a temporary M4A file and
// reports the input level while it records.
class VoiceRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<> start() = 0;
    // The finished recording, or none when nothing was recorded.
    virtual QCoro::Task<std::optional<Recording>> stop() = 0;
    // Stops and throws the recording away.
    virtual QCoro::Task<> cancel() = 0;
    // Deletes a finished recording's file.
    virtual QCoro::Task<> discard(Recording recording) = 0;

signals:
    // The input level between 0 and 1, once every 110 ms while recording.
    void amplitude(double level);
};

extern const Provider<VoiceRecorder> voiceRecorderProvider;

} // namespace tessaro
