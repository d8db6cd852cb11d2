#pragma once

#include "core/media/gallery_folders.h"
#include "core/media/media_kind.h"
#include "core/platform/provider.h"
#include "core/util/app_paths.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>
#include <stdexcept>

namespace tessaro {

class FileDownloader;
class Scheduler;
class UrlLauncher;

// A medium that cannot be saved or handed out: a local source outside our
// own folders, a file that cannot be copied.
class MediaSaveError : public std::runtime_error {
public:
    explicit MediaSaveError(const QString& message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// Downloads media, saves pictures and videos where the user finds them, and
// hands files and addresses to the system. Failures propagate to the caller.
class MediaSaver {
public:
    virtual ~MediaSaver() = default;

    // The local path of the medium at source (an address or a local file).
    virtual QCoro::Task<QString> download(QString source, QString name) = 0;
    virtual QCoro::Task<> saveImageToGallery(QString source, QString name) = 0;
    virtual QCoro::Task<> saveVideoToGallery(QString source, QString name) = 0;
    // Whether the system opened the file.
    virtual QCoro::Task<bool> openLocalFile(QString path) = 0;
    // Whether the system opened the address; false, never a throw, for an
    // address that is not a web address.
    virtual QCoro::Task<bool> openUrl(QString address) = 0;
};

// The translation key of the toast after a save: where the file went.
// Desktop mode saves into the downloads folder, phone mode into the gallery.
[[nodiscard]] QString savedMediaToastKey(bool desktopMode);

// A name from a message made safe for our folders; "download" when nothing
// usable is left.
[[nodiscard]] QString safeMediaFileName(const QString& name);

// Downloads go to "<temp>/media/<hash of the address>/<safe name>": the
// folder is private, and two addresses with one file name never meet. A file
// there is complete (the downloader only ever renames a whole file into
// place), so it is reused without asking the network again.
//
// A local source is accepted only when it lies inside our own folders
// (documents, temp, downloads): a path from a message must not hand out any
// file of the user.
//
// Saving copies the medium, replacing a file of the same name, into the
// downloads folder (documents without one) in desktop mode, else into
// Pictures or Movies.
class SystemMediaSaver final : public QObject, public MediaSaver {
    Q_OBJECT
public:
    SystemMediaSaver(AppPaths paths, GalleryFolders gallery, Scheduler& scheduler,
                     const UrlLauncher& launcher, bool desktopMode, QObject* parent = nullptr);
    ~SystemMediaSaver() override;

    [[nodiscard]] bool desktopMode() const { return desktopMode_; }
    // Where download keeps the medium of this address and name.
    [[nodiscard]] QString cachePathFor(const QString& source, const QString& name) const;
    // The folder that a save of this kind copies into.
    [[nodiscard]] QString saveFolderFor(MediaKind kind) const;

    QCoro::Task<QString> download(QString source, QString name) override;
    QCoro::Task<> saveImageToGallery(QString source, QString name) override;
    QCoro::Task<> saveVideoToGallery(QString source, QString name) override;
    QCoro::Task<bool> openLocalFile(QString path) override;
    QCoro::Task<bool> openUrl(QString address) override;

private:
    QCoro::Task<> save(QString source, QString name, MediaKind kind);
    // The canonical path of a local source inside our folders.
    [[nodiscard]] std::optional<QString> ownLocalFile(const QString& source) const;

    AppPaths paths_;
    GalleryFolders gallery_;
    const UrlLauncher& launcher_;
    bool desktopMode_;
    FileDownloader* downloader_;
};

// Desktop mode is the window's desktopFeaturesProvider when it is made.
extern const Provider<MediaSaver> mediaSaverProvider;

} // namespace tessaro
