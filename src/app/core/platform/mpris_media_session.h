#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace tessaro {

// The desktop's "now playing" card: an MPRIS player
// (org.mpris.MediaPlayer2 and .Player at /org/mpris/MediaPlayer2) on the
// session bus. It appears on the bus with the first update and leaves it on
// clear; without a session bus every update answers false and nothing else
// happens.
class MprisMediaSession : public QObject {
    Q_OBJECT
public:
    // serviceName: the bus name to own ("org.mpris.MediaPlayer2.<player>…").
    MprisMediaSession(QDBusConnection connection, QString serviceName, QObject* parent = nullptr);
    ~MprisMediaSession() override;

    // The name a process uses: one per process, so two instances never clash.
    [[nodiscard]] static QString defaultServiceName();

    // Shows {"title", "artist", "album", "cover", "playing", "position",
    // "duration"} (seconds) and "lyric" (the line now sung, as the card's
    // comment). True when the card is on the bus.
    bool update(const QVariantMap& state);
    // Takes the card off the bus.
    void clear();

    [[nodiscard]] bool isRegistered() const { return registered_; }
    [[nodiscard]] bool isPlaying() const { return playing_; }
    [[nodiscard]] QString playbackStatus() const;
    [[nodiscard]] QVariantMap metadata() const { return metadata_; }
    [[nodiscard]] qlonglong positionMicros() const { return positionMicros_; }

    // A media key from the bus ("play", "pause", "next", "previous", "stop").
    void press(const QString& button) { emit buttonPressed(button); }
    // Raise from the bus: the desktop's card was tapped.
    void raise() { emit raiseRequested(); }
    // Seek and SetPosition from the bus: the new position in microseconds,
    // kept inside the song when its length is known.
    void seekTo(qlonglong positionMicros);
    [[nodiscard]] qlonglong lengthMicros() const;

signals:
    void buttonPressed(const QString& button);
    void seekRequested(qint64 positionMs);
    void raiseRequested();

private:
    bool ensureRegistered();
    void unregister();
    void announce(const QVariantMap& changed);

    QDBusConnection connection_;
    QString serviceName_;
    bool registered_ = false;
    bool playing_ = false;
    bool everShown_ = false;
    QVariantMap metadata_;
    qlonglong positionMicros_ = 0;
};

} // namespace tessaro
