/*
 * Turns a web address or a local path into a file on disk and copies that file into the folder
 * where the user looks for it. Both gallery saves run through save, which first awaits download
 * and then copies its result. A local source is used in place, while a web source is fetched into
 * a cache folder that later calls reuse. The folder paths are set at construction, and desktop
 * mode decides which of them a save uses.
 */
#include "core/media/media_saver.h"

#include "core/net/file_downloader.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/url_launcher.h"
#include "core/platform/window_container.h"
#include "core/util/media_format.h"
#include "core/util/owner_guard.h"
#include "core/util/safe_file_name.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tessaro {
namespace {

// Expects canonicalPath already resolved and resolves folder itself. With both sides canonical,
// ".." segments and symbolic links cannot make an outside file look like an inside one.
bool isInsideFolder(const QString& canonicalPath, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps sibling folders apart: with root "/a/temp", the path "/a/temp2/x" does
    // not match. A folder that does not exist resolves to an empty root, which must be refused,
    // because the prefix would then be "/" and match any absolute path.
    return !root.isEmpty() && canonicalPath.startsWith(root + u'/');
}

// Copies source over target in one step: a reader sees the old file or the
// whole new one.
void copyReplacing(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw MediaSaveError(QStringLiteral("读不了要保存的文件：") + in.errorString());
    // QSaveFile writes to a temporary file and replaces the target only in commit. A throw before
    // that point drops the temporary file and leaves the old target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw MediaSaveError(QStringLiteral("写不了保存的文件：") + out.errorString());
    while (!in.atEnd()) {
        // Reads at most 1 MiB at a time, so a long video is never held in memory whole.
        const QByteArray chunk = in.read(1 << 20);
        // An empty chunk counts as a failure only when the file also reports an error.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw MediaSaveError(QStringLiteral("读不了要保存的文件：") + in.errorString());
        if (out.write(chunk) != chunk.size())
            throw MediaSaveError(QStringLiteral("写不了保存的文件：") + out.errorString());
    }
    if (!out.commit())
        throw MediaSaveError(QStringLiteral("写不了保存的文件：") + out.errorString());
}

} // namespace

// toStdString encodes as UTF-8 and message() decodes UTF-8, so the Chinese texts survive the trip
// through what().
MediaSaveError::MediaSaveError(const QString& message) : std::runtime_error(message.toStdString())
{}

QString savedMediaToastKey(bool desktopMode)
{
    return desktopMode ? QStringLiteral("common.savedToDownloads")
                       : QStringLiteral("common.savedToGallery");
}

QString safeMediaFileName(const QString& name)
{
    return safeFileName(name, QStringLiteral("download"));
}

// The launcher is kept by reference, so it must outlive the saver.
SystemMediaSaver::SystemMediaSaver(AppPaths paths, GalleryFolders gallery, Scheduler& scheduler,
                                   const UrlLauncher& launcher, bool desktopMode, QObject* parent)
    : QObject(parent), paths_(std::move(paths)), gallery_(std::move(gallery)), launcher_(launcher),
      desktopMode_(desktopMode),
      downloader_(new FileDownloader(scheduler, FileDownloader::kIdleTimeoutMs, this))
{}

SystemMediaSaver::~SystemMediaSaver() = default;

QString SystemMediaSaver::cachePathFor(const QString& source, const QString& name) const
{
    // SHA-256 gives 64 hex digits, of which the first 32 are kept. The folder name thus has a
    // fixed length and holds no character of the address.
    const QByteArray key =
        QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return paths_.temp() + QStringLiteral("/media/") + QString::fromLatin1(key) + u'/' +
           safeMediaFileName(name);
}

QString SystemMediaSaver::saveFolderFor(MediaKind kind) const
{
    if (desktopMode_)
        return paths_.downloads().isEmpty() ? paths_.documents() : paths_.downloads();
    const QString& folder = kind == MediaKind::video ? gallery_.movies : gallery_.pictures;
    return folder.isEmpty() ? paths_.documents() : folder;
}

std::optional<QString> SystemMediaSaver::ownLocalFile(const QString& source) const
{
    const QFileInfo info(localFilePathOf(source));
    if (!info.isFile())
        return std::nullopt;
    // The resolved path is both checked and returned, so the caller gets the file that passed the
    // check and not a link to it.
    const QString path = info.canonicalFilePath();
    for (const QString& folder : {paths_.documents(), paths_.temp(), paths_.downloads()}) {
        if (isInsideFolder(path, folder))
            return path;
    }
    return std::nullopt;
}

QCoro::Task<QString> SystemMediaSaver::download(QString source, QString name)
{
    OwnerGuard guard(this);
    // A local source is returned where it lies, without a copy, and name plays no part in it.
    if (!source.startsWith(u"http")) {
        if (auto path = ownLocalFile(source))
            co_return *path;
        throw MediaSaveError(QStringLiteral("不是本应用目录里的文件，不用：") + source);
    }
    const QString target = cachePathFor(source, name);
    const QFileInfo cached(target);
    // An empty file does not count as cached and is downloaded again.
    if (cached.isFile() && cached.size() >= 1)
        co_return target;
    co_await guard(downloader_->download(QUrl(source, QUrl::StrictMode), target));
    co_return target;
}

QCoro::Task<> SystemMediaSaver::saveImageToGallery(QString source, QString name)
{
    co_await save(std::move(source), std::move(name), MediaKind::image);
}

QCoro::Task<> SystemMediaSaver::saveVideoToGallery(QString source, QString name)
{
    co_await save(std::move(source), std::move(name), MediaKind::video);
}

QCoro::Task<> SystemMediaSaver::save(QString source, QString name, MediaKind kind)
{
    OwnerGuard guard(this);
    // name is passed as a copy because it is needed again below to name the target.
    const QString local = co_await guard(download(source, name));
    const QString folder = saveFolderFor(kind);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw MediaSaveError(QStringLiteral("建不了保存目录：") + folder);
    // A local source may already lie in the save folder under this very name. A target that does
    // not exist yet has an empty canonical path, so it cannot match the downloaded file.
    const QString target = folder + u'/' + safeMediaFileName(name);
    // Saving a file onto itself would empty it.
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(local).canonicalFilePath())
        co_return;
    copyReplacing(local, target);
}

QCoro::Task<bool> SystemMediaSaver::openLocalFile(QString path)
{
    co_return launcher_.openFile(path);
}

QCoro::Task<bool> SystemMediaSaver::openUrl(QString address)
{
    co_return launcher_.openUrl(address);
}

const Provider<MediaSaver> mediaSaverProvider{
    QStringLiteral("mediaSaver"), [](WindowContainer& c) {
        return std::make_unique<SystemMediaSaver>(
            c.read(appPathsProvider), GalleryFolders::standard(), c.read(schedulerProvider),
            c.read(urlLauncherProvider), c.read(desktopFeaturesProvider));
    }};

} // namespace tessaro
