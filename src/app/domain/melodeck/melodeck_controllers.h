#pragma once

#include "core/platform/provider.h"
#include "data/melodeck/melodeck_models.h"

#include <QCoroTask>
#include <QHashFunctions>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace tessaro {

class MelodeckRepository;
class WindowContainer;

// The window's repository, or null when the music store is not open (logged).
[[nodiscard]] MelodeckRepository* melodeckRepositoryOrNull(WindowContainer& container);

enum class MelodeckHomeSection { banners, daily, hot, sheets, singers };
inline size_t qHash(MelodeckHomeSection section, size_t seed = 0) noexcept
{
    return ::qHash(int(section), seed);
}
[[nodiscard]] QString homeSectionName(MelodeckHomeSection section);
[[nodiscard]] QSet<MelodeckHomeSection> allHomeSections();

struct MelodeckHomeState {
    MelodeckHome home;
    QSet<MelodeckHomeSection> pending;
    // Nothing to show: every load ended with an empty home, or no service.
    bool failed = false;

    [[nodiscard]] bool isPending(MelodeckHomeSection section) const
    {
        return pending.contains(section);
    }
    bool operator==(const MelodeckHomeState&) const = default;
};

// One detail page's state: what is shown, how many loads still run, and
// whether there is nothing to show with nothing left running.
template <typename T> struct MelodeckStaged {
    std::optional<T> value;
    int pending = 0;
    bool failed = false;

    [[nodiscard]] MelodeckStaged copyWith(int newPending) const
    {
        return {value, newPending, false};
    }
    bool operator==(const MelodeckStaged&) const = default;
};

struct MelodeckSingerView {
    std::optional<MelodeckSinger> singer;
    QList<MelodeckSong> songs;
    QList<MelodeckAlbum> albums;

    [[nodiscard]] bool isEmpty() const { return !singer && songs.isEmpty() && albums.isEmpty(); }
    bool operator==(const MelodeckSingerView&) const = default;
};

// The music home page: the cached home at once, then five loads at the same
// time, each replacing its section when it answers.
class MelodeckHomeController final : public QObject {
    Q_OBJECT
public:
    explicit MelodeckHomeController(MelodeckRepository* repository, QObject* parent = nullptr);
    [[nodiscard]] const MelodeckHomeState& state() const { return state_; }
    QCoro::Task<> refresh();

signals:
    void changed();

private:
    template <typename R, typename Apply>
    QCoro::Task<> load(MelodeckHomeSection section, QCoro::Task<R> task, Apply apply);
    void publish(MelodeckHomeState next);

    MelodeckRepository* repository_;
    MelodeckHomeState state_;
};

// What the detail pages (sheet, album, singer) share: a state shown from the
// page cache at once, the loads that replace it, and a refresh.
class MelodeckPageController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

template <typename T> class MelodeckStagedController : public MelodeckPageController {
public:
    [[nodiscard]] const MelodeckStaged<T>& state() const { return state_; }
    // Marks the loads pending again and waits for them.
    QCoro::Task<> refresh();

protected:
    // Without a repository the state is failed at once; otherwise cached
    // with loads pending, and the derived constructor calls start().
    MelodeckStagedController(MelodeckRepository* repository, qint64 id, std::optional<T> cached,
                             int loads);
    void start();
    void publish(MelodeckStaged<T> next);
    // Ends the loads with the answer, else with what was shown; failed when
    // there is neither.
    void settle(const std::optional<T>& answer)
    {
        MelodeckStaged<T> next;
        next.value = answer ? answer : state_.value;
        next.pending = 0;
        next.failed = !next.value;
        publish(std::move(next));
    }
    virtual QCoro::Task<> runLoad() = 0;

    MelodeckRepository* repository_;
    qint64 id_;
    int loads_;
    MelodeckStaged<T> state_;
};

class MelodeckSheetController final : public MelodeckStagedController<MelodeckSongSheet> {
public:
    MelodeckSheetController(MelodeckRepository* repository, qint64 sheetId);

private:
    QCoro::Task<> runLoad() override;
    void emitSheet(const std::optional<MelodeckSongSheet>& sheet);
};

class MelodeckAlbumController final : public MelodeckStagedController<MelodeckAlbum> {
public:
    MelodeckAlbumController(MelodeckRepository* repository, qint64 albumId);

private:
    QCoro::Task<> runLoad() override;
};

// A singer page: details, songs and albums load at the same time; each shows
// as soon as it answers.
class MelodeckSingerController final : public MelodeckStagedController<MelodeckSingerView> {
public:
    MelodeckSingerController(MelodeckRepository* repository, qint64 singerId);

private:
    QCoro::Task<> runLoad() override;
    template <typename R, typename Apply, typename Save>
    QCoro::Task<> piece(QString name, QCoro::Task<R> task, Apply apply, Save save);
};

// A song's full record, fetched once for the window's life.
class MelodeckSongDetail final : public QObject {
    Q_OBJECT
public:
    MelodeckSongDetail(MelodeckRepository* repository, qint64 songId, QObject* parent = nullptr);
    [[nodiscard]] bool isLoading() const { return !song_ && error_.isEmpty(); }
    [[nodiscard]] const std::optional<MelodeckSong>& song() const { return song_; }
    // The failure's text; empty unless it failed.
    [[nodiscard]] const QString& error() const { return error_; }

signals:
    void changed();

private:
    QCoro::Task<> fetch(qint64 songId);

    MelodeckRepository* repository_;
    std::optional<MelodeckSong> song_;
    QString error_;
};

extern const Provider<MelodeckHomeController> melodeckHomeProvider;
// Released when no page watches them (WindowContainer::watch).
extern const Family<qint64, MelodeckSheetController> melodeckSheetProvider;
extern const Family<qint64, MelodeckSingerController> melodeckSingerProvider;
extern const Family<qint64, MelodeckAlbumController> melodeckAlbumProvider;
extern const Family<qint64, MelodeckSongDetail> melodeckSongDetailProvider;

} // namespace tessaro
