#pragma once

#include "core/i18n/translate.h"
#include "data/melodeck/melodeck_models.h"

#include <QJsonObject>
#include <QString>

namespace tessaro {

struct Message;

// A song shared into a chat as a message of type "melodeck": the payload both
// the chat side and the music side read. Another user wrote it, so its
// addresses are outside input: only http(s) covers and audio are used.
struct MusicCard {
    qint64 songId = 0;
    QString name;
    QString singer;
    qint64 singerId = 0;
    QString album;
    qint64 albumId = 0;
    QString cover;
    QString audioUrl;

    [[nodiscard]] static MusicCard fromSong(const MelodeckSong& song);
    // The song for the player: no video, no lyric; addresses other than
    // http(s) are left out.
    [[nodiscard]] MelodeckSong toSong() const;
    // All eight keys, always.
    [[nodiscard]] QJsonObject toExt() const;
    // "[<common.music>] " + displayTitle().
    [[nodiscard]] QString content(const Translate& t) const;
    [[nodiscard]] QString displayTitle() const;
    // An http(s) audio address.
    [[nodiscard]] bool playable() const;
    // The cover when it is an http(s) address, else empty.
    [[nodiscard]] QString safeCover() const;
    [[nodiscard]] QString debugText() const;

    bool operator==(const MusicCard&) const = default;
};

// The card of a chat message: each key from its ext, else from the rest of
// the server record.
[[nodiscard]] MusicCard musicCardOf(const Message& message);

// Whether text is an http(s) address with a host.
[[nodiscard]] bool isMelodeckWebAddress(const QString& text);

} // namespace tessaro
