#pragma once

#include "core/audio/recording.h"
#include "core/media/picked_media.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration>
#include <functional>

namespace tessaro {

class Scheduler;
class SpeechToTextService;
class VoiceRecorder;

// Where the held pointer is: what a release does with the recording.
enum class VoiceRecordZone { Send = 0, Cancel = 1, Transcribe = 2 };

// The window the gesture is measured against: its size in logical pixels,
// the length of one design pixel (rpx) and whether the compact desktop card
// is used instead of the phone overlay.
struct VoiceRecordWindow {
    double width = 0;
    double height = 0;
    double rpx = 1;
    bool desktopCard = false;
};

// The desktop card needs desktop features and a window at least this wide.
inline constexpr double kDesktopRecordCardMinWidth = 900;
[[nodiscard]] bool usesDesktopRecordCard(bool desktopFeatures, double windowWidth);

// The zone under a pointer at `at` (window coordinates): the bottom band
// (72 px on the desktop card, else 220 rpx) sends; above it the right half
// transcribes and the left half cancels.
[[nodiscard]] VoiceRecordZone voiceRecordZoneAt(QPointF at, const VoiceRecordWindow& window);

// The overlay's bars for the readings so far, oldest first: always `bars`
// values, the missing ones 0 at the left, the newest reading rightmost.
[[nodiscard]] QList<double> voiceLevelBars(const QList<double>& readings, int bars = 22);

// The voice message of a finished recording: a fresh "<uuid>.m4a" name and
// the length in whole seconds, rounded up.
[[nodiscard]] PickedMedia voiceMessageOf(const Recording& recording);

// What the gesture asks of its input bar.
struct VoiceRecordHooks {
    std::function<bool()> canSend;
    // A translated toast by key.
    std::function<void(QString key)> toast;
    // A toast by key with a button to the app's system settings.
    std::function<void(QString key)> toastToSettings;
    std::function<QCoro::Task<>(PickedMedia media)> sendMedia;
    // Puts a transcription at the caret (refused silently over the limit).
    std::function<bool(QString text)> insertText;
    // Back to the text field, which receives a transcription.
    std::function<void()> leaveVoiceMode;
};

// Hold-to-talk: a press starts a recording, the pointer chooses a zone, and
// the release sends it, throws it away or turns it into text; the 60th
// second ends it by itself. A recording never outlives the press that
// started it: a release that comes while the recorder is still starting
// ends the recording as soon as it runs.
class VoiceRecordController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the chat input")
    Q_PROPERTY(bool recording READ recording NOTIFY stateChanged)
    Q_PROPERTY(int seconds READ seconds NOTIFY stateChanged)
    Q_PROPERTY(int zone READ zoneValue NOTIFY stateChanged)
    Q_PROPERTY(bool transcribing READ transcribing NOTIFY stateChanged)
    Q_PROPERTY(bool overlayShown READ overlayShown NOTIFY stateChanged)
    Q_PROPERTY(bool desktopCard READ desktopCard NOTIFY stateChanged)
    // The overlay's 22 bars, 0..1 each.
    Q_PROPERTY(QVariantList levels READ levelList NOTIFY levelsChanged)

public:
    static constexpr int maxSeconds = 60;
    static constexpr qint64 shortestMs = 1000;
    static constexpr int levelBarCount = 22;
    static constexpr double desktopSendBand = 72;
    static constexpr double phoneSendBandRpx = 220;

    explicit VoiceRecordController(QObject* parent = nullptr);
    // A running recording is cancelled without waiting; its file goes.
    ~VoiceRecordController() override;

    void setScheduler(Scheduler* scheduler) { scheduler_ = scheduler; }
    void setRecorder(std::function<VoiceRecorder*()> recorder) { recorder_ = std::move(recorder); }
    void setSpeechToText(std::function<SpeechToTextService*()> speech)
    {
        speech_ = std::move(speech);
    }
    void setHooks(VoiceRecordHooks hooks) { hooks_ = std::move(hooks); }
    void setDesktopFeatures(bool on) { desktopFeatures_ = on; }

    [[nodiscard]] bool recording() const { return recording_; }
    [[nodiscard]] int seconds() const { return seconds_; }
    [[nodiscard]] VoiceRecordZone zone() const { return zone_; }
    [[nodiscard]] int zoneValue() const { return int(zone_); }
    [[nodiscard]] bool transcribing() const { return transcribing_; }
    [[nodiscard]] bool overlayShown() const { return overlay_; }
    [[nodiscard]] bool desktopCard() const { return window_.desktopCard; }
    [[nodiscard]] const QList<double>& readings() const { return readings_; }
    [[nodiscard]] QVariantList levelList() const;

    // The window's size in logical pixels and the length of one rpx.
    Q_INVOKABLE void setWindow(double width, double height, double rpx);
    // The raw pointer of the hold-to-talk button, in window coordinates.
    Q_INVOKABLE void press();
    Q_INVOKABLE void move(double x, double y);
    Q_INVOKABLE void release();
    Q_INVOKABLE void pointerCancel();

    // The flows, awaitable for tests.
    QCoro::Task<> start();
    QCoro::Task<> finish();

signals:
    void stateChanged();
    void levelsChanged();

private:
    void setZone(VoiceRecordZone zone);
    void showOverlay(bool on);
    void scheduleTick();
    void stopTicker();
    void tick();
    void toast(const QString& key) const;
    void onLevel(double level);
    QCoro::Task<> transcribe(VoiceRecorder* recorder, Recording recording);

    Scheduler* scheduler_ = nullptr;
    std::function<VoiceRecorder*()> recorder_;
    std::function<SpeechToTextService*()> speech_;
    VoiceRecordHooks hooks_;
    bool desktopFeatures_ = false;
    VoiceRecordWindow window_;

    // A press is held (until its release or pointer cancel).
    bool held_ = false;
    // The recorder is starting or stopping: a press now starts nothing.
    bool busy_ = false;
    // The press ended by a pointer cancel: a recording still starting is
    // thrown away once it runs.
    bool cancelPending_ = false;
    bool recording_ = false;
    VoiceRecordZone zone_ = VoiceRecordZone::Send;
    int seconds_ = 0;
    bool transcribing_ = false;
    bool overlay_ = false;
    quint64 ticker_ = 0;
    QPointer<VoiceRecorder> levelSource_;
    QList<double> readings_;
};

} // namespace tessaro
