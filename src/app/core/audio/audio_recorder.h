#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace tessaro {

// How a recording is encoded: AAC-LC in an M4A file. Nothing processes the
// signal on the way (no gain control, echo cancellation or noise suppression).
struct AudioRecordConfig {
    int bitRate = 24'000;
    int sampleRate = 16'000;
    int channels = 1;
    // How often the input level is reported while recording.
    int levelIntervalMs = 110;

    bool operator==(const AudioRecordConfig&) const = default;
};

// The platform's audio recorder: one recording at a time into a file, with
// the input level reported while it runs.
class AudioRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a recording may use the microphone.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Fails when the recording cannot begin.
    virtual QCoro::Task<> start(AudioRecordConfig config, QString path) = 0;
    // Finishes the file; its path, or none when nothing was recording.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Ends the recording without finishing the file.
    virtual QCoro::Task<> cancel() = 0;

signals:
    // The input's current peak level in dBFS (0 is full scale), once per
    // level interval while recording.
    void levelDbfs(double dbfs);
};

} // namespace tessaro
