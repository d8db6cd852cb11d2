#pragma once

#include "core/net/cancel_token.h"
#include "core/platform/provider.h"
#include "core/store/melodeck_download_records.h"
#include "data/melodeck/melodeck_models.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tessaro {

class MelodeckRepository;
class MelodeckStore;
class Scheduler;

// A song download that ended without the whole file: its text is what the
// user is shown.
class MelodeckDownloadError : public std::runtime_error {
public:
    explicit MelodeckDownloadError(const QString& message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// A cancel token that says why it was cancelled.
class MelodeckCancel {
public:
    void cancel(const QString& reason);
    [[nodiscard]] bool isCancelled() const { return token_.isCancelled(); }
    [[nodiscard]] QString reason() const { return *reason_; }
    [[nodiscard]] CancelToken token() const { return token_; }
    // Copies share one state.
    [[nodiscard]] bool sameAs(const MelodeckCancel& other) const { return reason_ == other.reason_; }

private:
    CancelToken token_;
    std::shared_ptr<QString> reason_ = std::make_shared<QString>();
};

// The record of a download as a song for the player and the downloads page.
[[nodiscard]] MelodeckSong melodeckDownloadToSong(const MelodeckDownload& record, qint64 songId);
// Empty fields of the record filled from the song; the path stays.
[[nodiscard]] MelodeckDownload melodeckDownloadMergedWith(const MelodeckDownload& record,
                                                          const MelodeckSong& song);
// Whether path names a file inside folder (symbolic links resolved).
[[nodiscard]] bool isInsideMelodeckFolder(const QString& path, const QString& folder);

struct MelodeckDownloadOptions {
    QString folder;
    qint64 stallMs = 15'000;
    int attempts = 4;
    qint64 pauseStepMs = 300;
};

// Downloads a song's audio into <folder>/<id>.mp3 through "<id>.mp3.part",
// resuming the part file with a range request after an interruption. Yields
// the final file's path.
QCoro::Task<QString> downloadMelodeckSong(MelodeckSong song, MelodeckCancel cancel,
                                          std::function<void(double)> progress,
                                          MelodeckDownloadOptions options, Scheduler& scheduler);

enum class MelodeckDownloadStatus { none, downloading, done, failed };

struct MelodeckDownloads {
    QMap<qint64, double> progress;
    // In the order of downloading.
    MelodeckDownloadRecords items;
    QSet<qint64> failed;

    [[nodiscard]] std::optional<QString> pathOf(qint64 songId) const;
    [[nodiscard]] double progressOf(qint64 songId) const { return progress.value(songId, 0.0); }
    [[nodiscard]] MelodeckDownloadStatus statusOf(qint64 songId) const;
    [[nodiscard]] QList<MelodeckSong> songs() const;
    bool operator==(const MelodeckDownloads&) const = default;
};

// The window's downloaded songs, the running downloads and the failed ones.
// Records are kept in the music store; only files inside the download folder
// are ever played or deleted. Releasing it cancels what is running.
class MelodeckDownloadsNotifier final : public QObject {
    Q_OBJECT
public:
    static QString releaseReason() { return QStringLiteral("下载页已退出"); }

    // repository may be null (then enrichMissing has nothing to ask).
    MelodeckDownloadsNotifier(MelodeckStore& store, MelodeckRepository* repository,
                              Scheduler& scheduler, MelodeckDownloadOptions options,
                              QObject* parent = nullptr);
    ~MelodeckDownloadsNotifier() override;

    [[nodiscard]] const MelodeckDownloads& state() const { return state_; }
    [[nodiscard]] const QString& folder() const { return options_.folder; }

    QCoro::Task<> download(MelodeckSong song);
    QCoro::Task<> remove(qint64 songId);
    QCoro::Task<> enrichMissing();

signals:
    void changed();

private:
    void publish(MelodeckDownloads next);
    // Publishes next and stores its records. The state changes at once, so
    // work that waited on the network or the store applies its change to the
    // records as they are then and never brings back one removed meanwhile.
    QCoro::Task<> commit(MelodeckDownloads next);
    QCoro::Task<> pruneMissing(MelodeckDownloadRecords stored);

    MelodeckStore& store_;
    MelodeckRepository* repository_;
    Scheduler& scheduler_;
    MelodeckDownloadOptions options_;
    MelodeckDownloads state_;
    QHash<qint64, MelodeckCancel> running_;
};

extern const Provider<MelodeckDownloadsNotifier> melodeckDownloadsProvider;

} // namespace tessaro
