/*
 * Downloads songs into one folder and keeps the list of what is there. downloadMelodeckSong() does
 * one whole transfer with retries, writing to a part file that the next attempt continues.
 * MelodeckDownloadsNotifier runs such transfers, tracks them in running_ and holds the visible
 * state in state_. Changes are made on a copy of state_ and go through publish(), or through
 * commit() when the list must also be saved. Because other work can change state_ during a wait,
 * that copy is taken after the wait, not before.
 */
#include "data/melodeck/melodeck_downloads.h"

#include "core/net/reply_finished.h"
#include "core/net/reply_holder.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/melodeck_store.h"
#include "core/store/state_error.h"
#include "core/util/app_paths.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/scheduler.h"
#include "core/util/spawn.h"
#include "data/melodeck/melodeck_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <algorithm>

namespace tessaro {
namespace {

// Ends one attempt only; the next one carries on from the part file.
const QString kStalled = QStringLiteral("下载卡住");
// The final message when the attempts ran out without any recorded failure, for instance because
// each one merely came up short.
const QString kIncomplete = QStringLiteral("下载未完成（连接反复中断）");

void logLine(const QString& text)
{
    logEvent(logtag::melodeck, text);
}

// How one attempt of the transfer went.
struct Attempt {
    Scheduler& scheduler;
    qint64 stallMs;
    QPointer<QNetworkReply> reply;
    Scheduler::TimerId watchdog = 0;
    // The first reason stays: a cancel that follows a stall does not overwrite it.
    QString abortReason;
    std::weak_ptr<Attempt> self;

    void abort(const QString& reason)
    {
        if (!reply || reply->isFinished())
            return;
        // Stored before the abort, which can finish the reply at once and resume the coroutine
        // that reads the reason.
        if (abortReason.isEmpty())
            abortReason = reason;
        reply->abort();
    }

    void restartWatchdog()
    {
        // Restarted by every progress signal, so stallMs limits the silence between two signals
        // and not the length of the download.
        scheduler.cancel(watchdog);
        const std::weak_ptr<Attempt> weak = self;
        watchdog = scheduler.schedule(stallMs, [weak] {
            if (const auto a = weak.lock(); a && a->abortReason.isEmpty())
                a->abort(kStalled);
        });
    }

    void stopWatchdog() { scheduler.cancel(watchdog); }
};

// Reads a size from a header. "5000" gives 5000; an empty text, "0" and the "*" of an unknown
// total give nothing, so the caller keeps the value it had.
std::optional<qint64> positiveInt(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
           !url.host().isEmpty();
}

} // namespace

// The text is kept as UTF-8, so whoever reads what() must decode it with fromUtf8().
MelodeckDownloadError::MelodeckDownloadError(const QString& message)
    : std::runtime_error(message.toStdString())
{}

void MelodeckCancel::cancel(const QString& reason)
{
    // Only the first cancel counts. Its reason is written before the token fires, because the
    // listeners read it.
    if (token_.isCancelled())
        return;
    *reason_ = reason;
    token_.cancel();
}

MelodeckSong melodeckDownloadToSong(const MelodeckDownload& record, qint64 songId)
{
    MelodeckSong song;
    song.id = songId;
    // A record without a name shows its id, so song 42 is called "42".
    song.name = record.name.isEmpty() ? QString::number(songId) : record.name;
    song.singerName = record.singer;
    song.cover = record.cover;
    song.audioUrl = record.url;
    return song;
}

// Fills only the blanks: what the record already says wins over the song, and the path is left
// alone.
MelodeckDownload melodeckDownloadMergedWith(const MelodeckDownload& record,
                                            const MelodeckSong& song)
{
    MelodeckDownload merged = record;
    if (merged.url.isEmpty())
        merged.url = song.audioUrl;
    if (merged.name.isEmpty())
        merged.name = song.name;
    if (merged.singer.isEmpty())
        merged.singer = song.singerName;
    if (merged.cover.isEmpty())
        merged.cover = song.cover;
    return merged;
}

// Compares cleaned paths first, then the real ones behind any links. With the folder
// "/d/melodeck", "/d/melodeck/../x.mp3" cleans to "/d/x.mp3" and is refused. The slash after the
// root also keeps out "/d/melodeck2/1.mp3" and the folder itself.
bool isInsideMelodeckFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(root + u'/'))
        return false;
    // A link inside the folder must not lead out of it.
    const QFileInfo info(clean);
    // A missing file has no canonical path, so the text comparison decides; pruneMissing() relies
    // on such records getting through. A link to nowhere does not pass here, and its empty
    // canonical path refuses it below.
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    return !canonicalRoot.isEmpty() && !canonical.isEmpty() &&
           canonical.startsWith(canonicalRoot + u'/');
}

// Returns the path of the finished file or throws. The arguments are taken by value because the
// coroutine outlives the call that started it; the scheduler is a reference and must last until
// the end.
QCoro::Task<QString> downloadMelodeckSong(MelodeckSong song, MelodeckCancel cancel,
                                          std::function<void(double)> progress,
                                          MelodeckDownloadOptions options, Scheduler& scheduler)
{
    // Files are named by the id alone; two songs without one would share a file.
    if (song.id <= 0)
        throw MelodeckDownloadError(QStringLiteral("这首歌没有编号，不能下载"));
    const QUrl url(song.audioUrl);
    if (!isWebAddress(url))
        throw MelodeckDownloadError(QStringLiteral("只下载 http 或 https 地址"));
    if (!QDir().mkpath(options.folder))
        throw MelodeckDownloadError(QStringLiteral("建不了下载目录：") + options.folder);
    const QString finalPath = QDir(options.folder).filePath(QString::number(song.id) +
                                                           QStringLiteral(".mp3"));
    // The final name appears only once the transfer is complete. A part file left by a failure
    // stays on disk, and a later call for the same song resumes it.
    const QString partPath = finalPath + QStringLiteral(".part");

    // Deleted on a later turn: an abort can resume this coroutine inside the
    // reply's own call, and the reply must outlive that call.
    const std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> nam(
        new QNetworkAccessManager, [](QNetworkAccessManager* m) { m->deleteLater(); });
    // A redirect may go from http to https but not back.
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    nam->setCookieJar(nullptr);

    // Size of the whole file, not of one answer, and remembered across attempts. While it is 0 the
    // size is unknown, and a transfer that ends without error counts as complete.
    qint64 declaredTotal = 0;
    std::optional<QString> lastError;

    for (int attemptNo = 1; attemptNo <= options.attempts; ++attemptNo) {
        // The pause between attempts is not cut short by a cancel, so it is noticed here before a
        // new request goes out.
        if (cancel.isCancelled())
            throw MelodeckDownloadError(cancel.reason());
        // Measured on disk in every round, so it covers bytes from earlier attempts and earlier
        // calls alike.
        const qint64 have = QFileInfo(partPath).isFile() ? QFileInfo(partPath).size() : 0;
        const bool resumed = have > 0;

        auto attempt = std::make_shared<Attempt>(Attempt{scheduler, options.stallMs, {}, 0, {}, {}});
        // Must be set before the watchdog starts, since the timer reaches the attempt only through
        // this pointer.
        attempt->self = attempt;
        std::optional<QString> failure;
        bool shortFile = false;

        QFile file(partPath);
        // Append keeps the bytes the range request builds on; a fresh start truncates.
        if (!file.open(resumed ? (QIODevice::WriteOnly | QIODevice::Append)
                               : (QIODevice::WriteOnly | QIODevice::Truncate))) {
            throw MelodeckDownloadError(QStringLiteral("写不进文件：") + file.errorString());
        }

        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        // The bytes as stored on the server, so lengths and ranges agree.
        request.setRawHeader("Accept-Encoding", "identity");
        // Offsets start at 0, so with 1000 bytes on disk "bytes=1000-" asks for the first byte
        // still lacking.
        if (resumed)
            request.setRawHeader("Range", "bytes=" + QByteArray::number(have) + '-');
        ReplyHolder holder;
        holder.reply = nam->get(request);
        QNetworkReply* reply = holder.reply;
        attempt->reply = reply;

        QString writeError;
        // Stays false until the headers are judged, so the body of an error page is never written.
        bool accepted = false;
        const auto statusOf = [reply] {
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };
        const auto drain = [&, reply] {
            // Read even when it is not wanted, so that a refused body is dropped instead of piling
            // up in the reply.
            const QByteArray chunk = reply->readAll();
            // Only the body of an answer we keep goes into the part file.
            if (chunk.isEmpty() || !accepted || !writeError.isEmpty())
                return;
            if (file.write(chunk) != chunk.size()) {
                writeError = file.errorString();
                // A failed write ends the attempt like a network failure does, and is retried the
                // same way.
                attempt->abort(QStringLiteral("写不进文件：") + writeError);
            }
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&, reply] {
            const int status = statusOf();
            // A resumed transfer accepts 206 alone: a 200 brings the file from its first byte, and
            // appending that to the part would spoil it.
            accepted = resumed ? status == 206 : (status >= 200 && status <= 299);
            if (resumed && status == 206) {
                // The total stands after the slash: "bytes 1000-4999/5000" gives 5000.
                // Content-Length would give 4000 here, the remainder only.
                const QString range = QString::fromLatin1(reply->rawHeader("Content-Range"));
                if (const auto total = positiveInt(range.mid(range.lastIndexOf(u'/') + 1)))
                    declaredTotal = *total;
            } else if (!resumed && accepted) {
                if (const auto total =
                        positiveInt(QString::fromLatin1(reply->rawHeader("Content-Length"))))
                    declaredTotal = *total;
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [&](qint64 received, qint64 total) {
                             attempt->restartWatchdog();
                             if (!accepted || !progress)
                                 return;
                             // received counts this answer alone, so the bytes already on disk are
                             // added: 1000 on disk and 1500 received of 5000 give 0.5. With no
                             // known size, nothing is reported.
                             const qint64 denominator =
                                 declaredTotal > 0 ? declaredTotal
                                                   : (total >= 1 ? total + have : 0);
                             if (denominator <= 0)
                                 return;
                             progress(std::clamp(double(received + have) / double(denominator),
                                                 0.0, 1.0));
                         });
        // On a later turn: whoever cancels (a notifier being destroyed) must
        // not have this download resume inside its own call.
        const std::weak_ptr<Attempt> weakAttempt = attempt;
        const auto listener = cancel.token().onCancel([weakAttempt, cancel] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weakAttempt, cancel] {
                    // The attempt may be over by the time this runs; the weak pointer then finds
                    // nothing.
                    if (const auto a = weakAttempt.lock())
                        a->abort(cancel.reason());
                },
                Qt::QueuedConnection);
        });
        // Started before the first signal, so a connection that never answers is caught as well.
        attempt->restartWatchdog();

        ReplyFinished finished(reply);
        co_await finished;
        // Each attempt adds its own listener to the same token; left in place, they would pile up
        // over the retries.
        cancel.token().removeListener(listener);
        attempt->stopWatchdog();
        if (!holder.reply)
            throw OwnerGone{};
        // Takes the bytes still buffered when the reply finished; this has to happen before the
        // file is closed.
        if (reply->isOpen())
            drain();
        // The handlers above hold this attempt's locals; the reply outlives them.
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        // Closing writes out what the file object still buffers, so the size read below is the
        // real one, and lets the rename work on systems that refuse to move an open file.
        file.close();

        const int status = statusOf();
        // Comes before every other outcome, because a cancel must end the download and not lead to
        // another attempt.
        if (cancel.isCancelled())
            throw MelodeckDownloadError(cancel.reason());
        // Comes before status and reply error: an aborted reply also carries an error, but with a
        // less telling text.
        if (!attempt->abortReason.isEmpty()) {
            failure = attempt->abortReason;
        } else if (resumed && status > 0 && status != 206) {
            // Whatever refused the range (a whole file, 416, an error page), the
            // part file is what it refused: the next attempt starts without it.
            logLine(QStringLiteral("服务端不认断点续传（HTTP %1），这一份丢掉重下").arg(status));
            QFile::remove(partPath);
            // Uses up an attempt, but skips the pause and leaves lastError as it was.
            continue;
        } else if (status > 0 && !accepted) {
            // Any refusal is retried, a 404 included, until the attempts run out.
            failure = QStringLiteral("HTTP %1").arg(status);
        } else if (reply->error() != QNetworkReply::NoError) {
            failure = reply->errorString();
        } else {
            const qint64 length = QFileInfo(partPath).size();
            // An end without error can still be short: with 3000 of 5000 bytes on disk, the next
            // round asks for "bytes=3000-".
            if (declaredTotal > 0 && length < declaredTotal) {
                logLine(QStringLiteral("只下到 %1/%2 字节，接着下（第 %3 轮）")
                            .arg(length)
                            .arg(declaredTotal)
                            .arg(attemptNo));
                shortFile = true;
            } else {
                // QFile::rename() does not overwrite, so an older file has to go first.
                if (QFileInfo::exists(finalPath))
                    QFile::remove(finalPath);
                if (!QFile::rename(partPath, finalPath))
                    throw MelodeckDownloadError(QStringLiteral("放不到目标位置：") + finalPath);
                co_return finalPath;
            }
        }
        if (failure) {
            lastError = failure;
            logLine(QStringLiteral("下载中断（第 %1 轮）：").arg(attemptNo) + *failure);
        }
        Q_ASSERT(failure || shortFile);
        if (attemptNo < options.attempts) {
            // The wait grows with each round: a step of 1000 ms gives 1 s, then 2 s, then 3 s.
            // After the last attempt there is none.
            co_await sleep(scheduler, attemptNo * options.pauseStepMs);
        }
    }
    throw MelodeckDownloadError(lastError.value_or(kIncomplete));
}

std::optional<QString> MelodeckDownloads::pathOf(qint64 songId) const
{
    const MelodeckDownload* record = items.find(songId);
    if (!record)
        return std::nullopt;
    return record->path;
}

MelodeckDownloadStatus MelodeckDownloads::statusOf(qint64 songId) const
{
    // The order matters where a song is in more than one set: a running transfer hides an older
    // result, and a finished file hides an old failure.
    if (progress.contains(songId))
        return MelodeckDownloadStatus::downloading;
    if (items.contains(songId))
        return MelodeckDownloadStatus::done;
    if (failed.contains(songId))
        return MelodeckDownloadStatus::failed;
    return MelodeckDownloadStatus::none;
}

QList<MelodeckSong> MelodeckDownloads::songs() const
{
    QList<MelodeckSong> out;
    for (const auto& [songId, record] : items)
        out.append(melodeckDownloadToSong(record, songId));
    return out;
}

MelodeckDownloadsNotifier::MelodeckDownloadsNotifier(MelodeckStore& store,
                                                     MelodeckRepository* repository,
                                                     Scheduler& scheduler,
                                                     MelodeckDownloadOptions options,
                                                     QObject* parent)
    : QObject(parent), store_(store), repository_(repository), scheduler_(scheduler),
      options_(std::move(options))
{
    if (!store_.isInitialized())
        throw StateError(MelodeckStore::notInitializedMessage());
    // Records that point outside the folder are never used: a stored path is
    // outside input, and playing or deleting it could reach any file.
    MelodeckDownloadRecords stored;
    for (const auto& [songId, record] : store_.downloads()) {
        if (songId > 0 && isInsideMelodeckFolder(record.path, options_.folder))
            stored.insert(songId, record);
        else
            logLine(QStringLiteral("下载记录不在曲匣目录里，不用：%1").arg(songId));
    }
    // Set before the pruning starts, since that works from a copy of state_.
    state_.items = stored;
    spawn(pruneMissing(stored), QStringLiteral("melodeck.downloads.prune"));
}

MelodeckDownloadsNotifier::~MelodeckDownloadsNotifier()
{
    // Emptied before the cancels go out, so the loop runs over a map that nothing else can change.
    const auto running = std::exchange(running_, {});
    for (MelodeckCancel cancel : running)
        cancel.cancel(releaseReason());
}

// Replaces the state before emitting, so slots read the new one. An equal state is dropped, which
// spares listeners an empty change.
void MelodeckDownloadsNotifier::publish(MelodeckDownloads next)
{
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

QCoro::Task<> MelodeckDownloadsNotifier::pruneMissing(MelodeckDownloadRecords stored)
{
    OwnerGuard guard(this);
    // The store still holds the records the constructor refused: 5 stored against 3 accepted means
    // the list must be rewritten, even if no file is missing.
    const bool hadOutside = stored.size() != store_.downloads().size();
    QList<qint64> missing;
    for (const auto& [songId, record] : stored) {
        if (!QFileInfo(record.path).isFile())
            missing.append(songId);
    }
    if (missing.isEmpty() && !hadOutside)
        co_return;
    MelodeckDownloads next = state_;
    for (const qint64 songId : std::as_const(missing))
        next.items.remove(songId);
    co_await guard(commit(std::move(next)));
}

// Shows the new state first and saves afterwards, so a failed save reaches the caller while the
// change stays visible. Only the items are stored; progress and failures last as long as this
// object.
QCoro::Task<> MelodeckDownloadsNotifier::commit(MelodeckDownloads next)
{
    publish(std::move(next));
    co_await store_.saveDownloads(state_.items);
}

// Does nothing for a song without an address, or one already running or done; a failed one may be
// tried again. A failure is both recorded in the state and thrown to the caller.
QCoro::Task<> MelodeckDownloadsNotifier::download(MelodeckSong song)
{
    OwnerGuard guard(this);
    if (song.audioUrl.isEmpty())
        co_return;
    // Checked before anything is recorded, so such an id never enters running_ or the state.
    if (song.id <= 0)
        throw MelodeckDownloadError(QStringLiteral("这首歌没有编号，不能下载"));
    const auto status = state_.statusOf(song.id);
    if (status == MelodeckDownloadStatus::downloading || status == MelodeckDownloadStatus::done)
        co_return;
    const MelodeckCancel cancel;
    running_.insert(song.id, cancel);
    {
        MelodeckDownloads next = state_;
        // This entry makes statusOf() answer "downloading". Nothing is awaited between the check
        // above and here, so a second call for the same song cannot slip in.
        next.progress.insert(song.id, 0.0);
        next.failed.remove(song.id);
        publish(next);
    }
    // The wait for the transfer is not wrapped in the guard; this pointer tells afterwards whether
    // the notifier is still there.
    const QPointer<MelodeckDownloadsNotifier> self = this;
    const qint64 id = song.id;
    const auto onProgress = [self, id, cancel](double fraction) {
        // Progress counts only while this very run is the registered one; the id alone could
        // belong to a later run of the same song.
        if (!self || !self->running_.contains(id) || !self->running_.value(id).sameAs(cancel))
            return;
        MelodeckDownloads next = self->state_;
        next.progress.insert(id, fraction);
        self->publish(next);
    };
    std::optional<QString> error;
    try {
        const QString path = co_await downloadMelodeckSong(song, cancel, onProgress, options_,
                                                           scheduler_);
        if (!self)
            co_return;
        if (running_.value(id).sameAs(cancel))
            running_.remove(id);
        MelodeckDownloads next = state_;
        // The item arrives and the progress entry leaves in one published step, so no listener
        // sees the song without a status in between.
        next.items.insert(id, MelodeckDownload{path, song.audioUrl, song.name, song.singerName,
                                               song.cover});
        next.progress.remove(id);
        try {
            co_await guard(commit(std::move(next)));
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception& e) {
            // Not passed on: the file is in place and the record is in the state, only the stored
            // list lacks it.
            logLine(QStringLiteral("记下载清单失败（文件已下好，不影响播放）：") +
                    QString::fromUtf8(e.what()));
        }
        co_return;
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    logLine(QStringLiteral("下载失败 ") + song.name + QStringLiteral("（") + song.audioUrl +
            QStringLiteral("）：") + *error);
    if (!self)
        co_return;
    if (running_.value(id).sameAs(cancel))
        running_.remove(id);
    MelodeckDownloads next = state_;
    next.progress.remove(id);
    next.failed.insert(id);
    publish(next);
    throw MelodeckDownloadError(*error);
}

QCoro::Task<> MelodeckDownloadsNotifier::remove(qint64 songId)
{
    OwnerGuard guard(this);
    const MelodeckDownload* record = state_.items.find(songId);
    if (!record)
        co_return;
    // Copied, because the record lives inside state_, which the commit below replaces.
    const QString path = record->path;
    // Whatever happens to the file, the record goes: an outside path is left untouched, and a
    // failed delete is only logged.
    if (!isInsideMelodeckFolder(path, options_.folder)) {
        logLine(QStringLiteral("下载记录不在曲匣目录里，文件不删：%1").arg(songId));
    } else if (QFileInfo::exists(path) && !QFile::remove(path)) {
        logLine(QStringLiteral("删本地文件失败：") + path);
    }
    MelodeckDownloads next = state_;
    next.items.remove(songId);
    co_await guard(commit(std::move(next)));
}

QCoro::Task<> MelodeckDownloadsNotifier::enrichMissing()
{
    OwnerGuard guard(this);
    QList<qint64> ids;
    for (const auto& [songId, r] : state_.items) {
        const bool lacking =
            r.name.isEmpty() || r.singer.isEmpty() || r.cover.isEmpty() || r.url.isEmpty();
        // A record whose file is gone is not worth a request.
        if (lacking && QFileInfo(r.path).isFile())
            ids.append(songId);
    }
    if (ids.isEmpty() || !repository_)
        co_return;
    // Gathered first and merged in one go, so the whole batch costs one change signal and one
    // save.
    QMap<qint64, MelodeckSong> found;
    for (const qint64 id : ids) {
        try {
            found.insert(id, co_await guard(repository_->songDetail(id)));
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception& e) {
            // One failed lookup does not stop the others; that record keeps its blanks.
            logLine(QStringLiteral("补全下载记录失败 %1（不影响本地播放）：").arg(id) +
                    QString::fromUtf8(e.what()));
        }
        guard.check();
    }
    // Records removed or replaced while the details were on their way stay as
    // they are now.
    MelodeckDownloads next = state_;
    bool changedAny = false;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        MelodeckDownload* record = next.items.find(it.key());
        if (!record)
            continue;
        *record = melodeckDownloadMergedWith(*record, it.value());
        // Set even when the merge filled nothing; publish() then stays silent, but the list is
        // saved all the same.
        changedAny = true;
    }
    if (!changedAny)
        co_return;
    try {
        co_await guard(commit(std::move(next)));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("补全后存下载清单失败（界面照旧）：") + QString::fromUtf8(e.what()));
    }
}

const Provider<MelodeckDownloadsNotifier> melodeckDownloadsProvider{
    QStringLiteral("melodeckDownloads"), [](WindowContainer& c) {
        MelodeckStore& store = c.read(melodeckStoreProvider);
        // Checked before the repository is asked for, so a closed store stops the setup early.
        if (!store.isInitialized())
            throw StateError(MelodeckStore::notInitializedMessage());
        MelodeckDownloadOptions options;
        // This folder is also the boundary for stored paths. If it changes, records under the old
        // one are refused at the next start, and pruneMissing() saves the list without them.
        options.folder = c.read(appPathsProvider).documents() + QStringLiteral("/melodeck");
        return std::make_unique<MelodeckDownloadsNotifier>(
            store, &c.read(melodeckRepositoryProvider), c.read(schedulerProvider), options);
    }};

} // namespace tessaro
