#pragma once

#include "core/audio/audio_recorder.h"

#include <QString>
#include <memory>

struct _GstElement;
struct _GstMessage;

namespace tessaro {

class Scheduler;

// The platform audio recorder as a GStreamer pipeline of our own:
//   <source> ! audioconvert ! audioresample ! audio/x-raw,rate,channels
//   ! level ! avenc_aac ! mp4mux ! filesink
// The source is named by the caller and never guessed: production records
// from the sound server's default input, tests inject a generated tone. Bus
// messages reach this object through a queued call on its thread. Waits for
// the pipeline (starting, finishing the file) are bounded through the
// injected scheduler.
class GstAudioRecorder final : public AudioRecorder {
    Q_OBJECT
public:
    // The sound server's default input. Never "autoaudiosrc": that would fall
    // back silently to a test tone when no input exists.
    static constexpr const char* microphoneSource = "pulsesrc";
    static constexpr qint64 startLimitMs = 5'000;
    static constexpr qint64 finishLimitMs = 5'000;

    // sourceDescription: a source element in gst-launch syntax, for example
    // "pulsesrc" or "audiotestsrc is-live=true".
    GstAudioRecorder(QString sourceDescription, Scheduler& scheduler, QObject* parent = nullptr);
    ~GstAudioRecorder() override;

    // The desktop asks for no microphone permission: true when the source
    // element is installed.
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(AudioRecordConfig config, QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<> cancel() override;

    [[nodiscard]] bool isRecording() const { return pipeline_ != nullptr; }

private:
    struct Waiter;

    void handleBusMessage(quint64 generation, _GstMessage* message);
    void teardown();
    [[nodiscard]] std::shared_ptr<Waiter> expect(int kind);

    QString source_;
    Scheduler& scheduler_;
    _GstElement* pipeline_ = nullptr;
    QString path_;
    // Each pipeline has its own number; messages of an earlier one are dropped.
    quint64 generation_ = 0;
    // The failure the pipeline reported while nobody was waiting.
    QString failure_;
    std::shared_ptr<Waiter> waiter_;
};

} // namespace tessaro
