#pragma once

#include <QObject>
#include <QString>

class QVideoSink;

namespace tessaro {

// A stream as the call screens see it: its id, whether it holds sound and an
// enabled picture, and the sink its decoded frames arrive in.
class CallMediaStream : public QObject {
    Q_OBJECT
public:
    explicit CallMediaStream(QString id, QObject* parent = nullptr);
    ~CallMediaStream() override;

    [[nodiscard]] const QString& id() const { return id_; }
    [[nodiscard]] bool hasAudio() const { return audio_; }
    [[nodiscard]] bool hasVideo() const { return video_; }
    [[nodiscard]] bool videoEnabled() const { return video_ && videoEnabled_; }
    [[nodiscard]] bool audioEnabled() const { return audio_ && audioEnabled_; }
    [[nodiscard]] QVideoSink* videoSink() const { return sink_; }
    void setTracks(bool audio, bool video);
    void setAudioEnabled(bool enabled);
    void setVideoEnabled(bool enabled);

signals:
    void changed();

private:
    QString id_;
    bool audio_ = false;
    bool video_ = false;
    bool audioEnabled_ = true;
    bool videoEnabled_ = true;
    QVideoSink* sink_;
};

} // namespace tessaro
