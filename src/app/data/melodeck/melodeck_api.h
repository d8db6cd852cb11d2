#pragma once

#include "core/platform/provider.h"
#include "data/melodeck/melodeck_models.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QStringList>

namespace tessaro {

class MelodeckClient;

// What homeDaily found: the daily songs, or a top list in their place.
struct MelodeckDaily {
    bool fromTop = false;
    QList<MelodeckSong> songs;
    bool operator==(const MelodeckDaily&) const = default;
};

// The typed face of the music service: one operation per path, each a single
// call of the client and the reading of its data into models. The home
// sections, the top lists and the searches turn a service failure into an
// empty answer; every other operation passes its failure on. None of them
// ensures a session: callers that need one go through the repository.
class MelodeckApi final : public QObject {
    Q_OBJECT
public:
    // What a home section does when the service fails: answer empty (the
    // default), or fail, so that a page can keep what it already shows.
    enum class OnFailure { empty, raise };

    explicit MelodeckApi(MelodeckClient& client, QObject* parent = nullptr);

    [[nodiscard]] MelodeckClient& client() const { return client_; }

    QCoro::Task<QString> anonymousLogin(QString anonymousId, QString deviceId);
    QCoro::Task<QString> lyricUrl(qint64 songId);
    QCoro::Task<> reportPlay(MelodeckSong song, QString anonymousId);
    QCoro::Task<> reportPlayTime(QString anonymousId, qint64 seconds, MelodeckSong song);

    QCoro::Task<QList<MelodeckBanner>> homeBanners(OnFailure onFailure = OnFailure::empty);
    // With raise, it fails only when the daily list and both top lists failed.
    QCoro::Task<MelodeckDaily> homeDaily(OnFailure onFailure = OnFailure::empty);
    QCoro::Task<QList<MelodeckSong>> homeHot(OnFailure onFailure = OnFailure::empty);
    QCoro::Task<QList<MelodeckSongSheet>> homeSheets(OnFailure onFailure = OnFailure::empty);
    QCoro::Task<QList<MelodeckSinger>> homeSingers(OnFailure onFailure = OnFailure::empty);

    QCoro::Task<QList<MelodeckSong>> sheetSongs(qint64 sheetId);
    QCoro::Task<MelodeckSongSheet> sheetDetail(qint64 sheetId);
    QCoro::Task<QList<MelodeckAlbum>> singerAlbums(qint64 singerId);
    QCoro::Task<QList<MelodeckSong>> singerSongs(qint64 singerId);
    QCoro::Task<MelodeckSinger> singerDetail(qint64 singerId);
    QCoro::Task<MelodeckAlbum> albumDetail(qint64 albumId);
    QCoro::Task<MelodeckSong> songDetail(qint64 songId);

    QCoro::Task<MelodeckSearchResult> searchSongs(QString keyword);
    QCoro::Task<MelodeckSearchResult> searchSingers(QString keyword);
    QCoro::Task<MelodeckSearchResult> searchSheets(QString keyword);
    QCoro::Task<QStringList> suggest(QString keyword);

private:
    // The data of a GET, or null when the service failed (ApiException only;
    // with raise the failure passes on).
    QCoro::Task<QJsonValue> getOrNull(QString path, QList<std::pair<QString, QString>> query = {},
                                      OnFailure onFailure = OnFailure::empty);
    QCoro::Task<QJsonValue> topSongs(QString kind, OnFailure onFailure = OnFailure::empty);
    QCoro::Task<QJsonValue> search(QString kind, QString keyword);

    MelodeckClient& client_;
};

extern const Provider<MelodeckApi> melodeckApiProvider;

} // namespace tessaro
