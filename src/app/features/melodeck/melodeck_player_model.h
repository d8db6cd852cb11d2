#pragma once

#include "features/melodeck/melodeck_screen_model.h"

#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// The window's music player as the mini player and the player page see it:
// the current song, the transport, the play mode, the queue and the lyric
// of the song playing.
class MelodeckPlayerModel : public MelodeckScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSong READ hasSong NOTIFY changed)
    Q_PROPERTY(qint64 songId READ songId NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString singer READ singer NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString cover READ cover NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY changed)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    // 0 order, 1 single, 2 shuffle.
    Q_PROPERTY(int mode READ mode NOTIFY changed)
    Q_PROPERTY(QString source READ source NOTIFY changed)
    Q_PROPERTY(QVariantList queue READ queue NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    // "loading", "ready" or "failed".
    Q_PROPERTY(QString lyricStatus READ lyricStatus NOTIFY changed)
    Q_PROPERTY(bool lyricEmpty READ lyricEmpty NOTIFY changed)
    Q_PROPERTY(QStringList lyricLines READ lyricLines NOTIFY changed)
    Q_PROPERTY(QString lyricPlain READ lyricPlain NOTIFY changed)
    // The line sung now: its index (-1 before the first) and text.
    Q_PROPERTY(int lyricIndex READ lyricIndex NOTIFY changed)
    Q_PROPERTY(QString lyricLine READ lyricLine NOTIFY changed)

public:
    explicit MelodeckPlayerModel(QObject* parent = nullptr);

    [[nodiscard]] bool hasSong() const;
    [[nodiscard]] qint64 songId() const;
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString singer() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString cover() const;
    [[nodiscard]] bool playing() const;
    [[nodiscard]] qint64 positionMs() const;
    [[nodiscard]] qint64 durationMs() const;
    [[nodiscard]] double progress() const;
    [[nodiscard]] int mode() const;
    [[nodiscard]] QString source() const;
    [[nodiscard]] QVariantList queue() const;
    [[nodiscard]] int index() const;
    [[nodiscard]] QString lyricStatus() const;
    [[nodiscard]] bool lyricEmpty() const;
    [[nodiscard]] QStringList lyricLines() const;
    [[nodiscard]] QString lyricPlain() const;
    [[nodiscard]] int lyricIndex() const;
    [[nodiscard]] QString lyricLine() const;

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void seek(qint64 positionMs);
    Q_INVOKABLE void cycleMode();
    // Starts the queue again at row (also the current row).
    Q_INVOKABLE void playQueueAt(int row);
    // Seeks to the start of a timed lyric line.
    Q_INVOKABLE void seekToLine(int line);
    // "m:ss", minutes not wrapped at an hour.
    Q_INVOKABLE static QString formatTime(qint64 ms);

protected:
    void attach() override;
    // The song the views show.
    [[nodiscard]] virtual const MelodeckSong* current() const;
};

} // namespace tessaro
