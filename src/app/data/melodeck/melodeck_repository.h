#pragma once

#include "core/net/api_exception.h"
#include "core/platform/provider.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/wait_list.h"
#include "data/melodeck/melodeck_api.h"
#include "data/melodeck/melodeck_lyric.h"
#include "data/melodeck/melodeck_models.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tessaro {

class MelodeckStore;

[[nodiscard]] QString sheetCacheKey(qint64 id);
[[nodiscard]] QString singerCacheKey(qint64 id);
[[nodiscard]] QString singerAlbumsCacheKey(qint64 id);
[[nodiscard]] QString singerSongsCacheKey(qint64 id);
[[nodiscard]] QString albumCacheKey(qint64 id);

// The music feature's one way to the service and the music store: the
// anonymous session, lyrics with a memory cache, play reports and the page
// cache every music page shows first.
class MelodeckRepository final : public QObject {
    Q_OBJECT
public:
    MelodeckRepository(MelodeckApi& api, MelodeckStore& store, QObject* parent = nullptr);
    ~MelodeckRepository() override;

    [[nodiscard]] MelodeckApi& api() const { return api_; }
    [[nodiscard]] MelodeckStore& store() const { return store_; }

    // The "id" of the token's payload; 0 when it has none.
    [[nodiscard]] static qint64 memberIdOfToken(const QString& token);

    // Completes once a token is stored. Logins are shared: a call that comes
    // while one runs waits for it instead of starting another.
    QCoro::Task<> ensureSession(bool force = false);

    // Runs action inside the session: after one refusal of the session it
    // logs in again once and runs action once more, whatever that gives.
    template <typename T> QCoro::Task<T> guarded(std::function<QCoro::Task<T>()> action);

    QCoro::Task<MelodeckLyric> quickLyric(MelodeckSong song);
    QCoro::Task<MelodeckLyric> timelineLyric(MelodeckSong song);

    QCoro::Task<> reportPlay(MelodeckSong song);
    QCoro::Task<> reportPlayTime(MelodeckSong song, qint64 seconds);
    QCoro::Task<MelodeckSong> songDetail(qint64 songId);

    [[nodiscard]] std::optional<MelodeckHome> cachedHome() const;
    [[nodiscard]] std::optional<MelodeckSongSheet> cachedSheet(qint64 id) const;
    [[nodiscard]] std::optional<MelodeckSinger> cachedSinger(qint64 id) const;
    [[nodiscard]] std::optional<MelodeckAlbum> cachedAlbum(qint64 id) const;
    [[nodiscard]] QList<MelodeckAlbum> cachedSingerAlbums(qint64 id) const;
    [[nodiscard]] QList<MelodeckSong> cachedSingerSongs(qint64 id) const;

    QCoro::Task<> saveHome(MelodeckHome home);
    QCoro::Task<> saveSheet(MelodeckSongSheet sheet);
    QCoro::Task<> saveSinger(qint64 singerId, MelodeckSinger singer);
    QCoro::Task<> saveSingerAlbums(qint64 singerId, QList<MelodeckAlbum> albums);
    QCoro::Task<> saveSingerSongs(qint64 singerId, QList<MelodeckSong> songs);
    QCoro::Task<> saveAlbum(MelodeckAlbum album);

private:
    struct Login {
        bool done = false;
        std::exception_ptr error;
        WaitList waiters;
    };

    QCoro::Task<> runLogin(std::shared_ptr<Login> login);
    QCoro::Task<MelodeckLyric> resolveLyric(QString raw);
    void remember(qint64 songId, const MelodeckLyric& lyric);
    [[nodiscard]] std::optional<QJsonObject> cachedObject(const QString& key) const;
    static void logSessionRetry();

    MelodeckApi& api_;
    MelodeckStore& store_;
    std::shared_ptr<Login> login_;
    QHash<qint64, MelodeckLyric> lyrics_;
    QSet<qint64> timelineTried_;
};

template <typename T>
QCoro::Task<T> MelodeckRepository::guarded(std::function<QCoro::Task<T>()> action)
{
    OwnerGuard guard(this);
    co_await guard(ensureSession(false));
    bool refused = false;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await action();
            co_return;
        } else {
            co_return co_await action();
        }
    } catch (const UnauthorizedException&) {
        refused = true;
    }
    Q_ASSERT(refused);
    logSessionRetry();
    co_await guard(ensureSession(true));
    if constexpr (std::is_void_v<T>) {
        co_await action();
    } else {
        co_return co_await action();
    }
}

// The window's repository; throws StateError while the music store is not open.
extern const Provider<MelodeckRepository> melodeckRepositoryProvider;

} // namespace tessaro
