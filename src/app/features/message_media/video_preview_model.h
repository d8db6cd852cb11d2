#pragma once

#include "core/audio/audio_output_setting.h"
#include "core/i18n/translate.h"
#include "core/platform/provider.h"
#include "core/util/app_paths.h"
#include "core/webrtc/call_media_stream.h"

#include <QAudioOutput>
#include <QCoroTask>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSize>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tessaro {

class MediaSaver;

// Where the video preview sends its sound: the system's output, muted where
// a machine has no sound device (tests).
extern const Provider<AudioOutputSetting> videoPreviewAudioProvider;

// The full-window video player's state: the player (none until the video is
// ready), the failure that stopped opening, playing and pausing, seeking,
// the played and buffered parts, and saving the video (one save at a time).
//
// Only web addresses and files inside our own folders are opened. The
// player goes with the model; one that gets ready after the page went is
// released at once.
class VideoPreviewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    Q_PROPERTY(QString name MEMBER name_ NOTIFY changed)
    // A player is there: the video opened.
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(qint64 position READ position NOTIFY progressChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY progressChanged)
    // 0..1 of the length that has arrived.
    Q_PROPERTY(double buffered READ buffered NOTIFY progressChanged)
    // Width over height; 16:9 while unknown.
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY changed)
    // The frames, for CallVideoView.
    Q_PROPERTY(tessaro::CallMediaStream* stream READ stream CONSTANT)
    Q_PROPERTY(int revision MEMBER revision_ NOTIFY changed)

public:
    explicit VideoPreviewModel(QObject* parent = nullptr);
    ~VideoPreviewModel() override;

    void classBegin() override {}
    void componentComplete() override;

    // For tests and the window glue; opens the video when an address is set.
    void setServices(MediaSaver* saver, bool desktopMode, AppPaths paths,
                     AudioOutputSetting audio, Translate translate,
                     std::function<void(const QString&)> toast);

    [[nodiscard]] const QString& url() const { return url_; }
    void setUrl(const QString& url);
    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] bool playing() const;
    [[nodiscard]] bool saving() const { return saving_; }
    [[nodiscard]] qint64 position() const;
    [[nodiscard]] qint64 duration() const;
    [[nodiscard]] double buffered() const { return buffered_; }
    [[nodiscard]] double aspectRatio() const;
    [[nodiscard]] CallMediaStream* stream() const { return stream_; }
    // The player while there is one (tests follow its release).
    [[nodiscard]] QMediaPlayer* player() const { return player_; }

    Q_INVOKABLE QString t(const QString& key) const;
    // A tap: retry after a failure, else pause or resume.
    Q_INVOKABLE void tap();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggle();
    // To a fraction 0..1 of the length.
    Q_INVOKABLE void seekTo(double fraction);
    Q_INVOKABLE void saveVideo();
    QCoro::Task<> save();

signals:
    void changed();
    void progressChanged();

private:
    void open();
    void release();
    void fail(const QString& error);
    void onStatus();

    QString url_;
    QString name_;
    MediaSaver* saver_ = nullptr;
    bool desktopMode_ = true;
    std::optional<AppPaths> paths_;
    AudioOutputSetting audio_;
    Translate translate_;
    std::function<void(const QString&)> toast_;
    CallMediaStream* stream_;
    QPointer<QMediaPlayer> player_;
    QPointer<QAudioOutput> output_;
    bool ready_ = false;
    bool failed_ = false;
    bool saving_ = false;
    double buffered_ = 0;
    QSize frameSize_;
    int revision_ = 0;
};

} // namespace tessaro
