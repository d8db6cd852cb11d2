#include "core/media/media_picker.h"

#include "core/media/file_dialogs.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_container.h"

#include <QFileInfo>
#include <algorithm>

namespace tessaro {
namespace {

enum class Naming {
    // The name and size the dialog reports.
    fromDialog,
    // The path's last segment and the file's length on disk.
    fromPath,
};

// The first `limit` answers that are local files, as media of one kind;
// without a kind, each file's name decides its own.
QList<PickedMedia> toMedia(const QList<ChosenFile>& files, qsizetype limit,
                           std::optional<MediaKind> kind, Naming naming)
{
    QList<PickedMedia> media;
    for (const ChosenFile& file : files.first(std::min(limit, files.size()))) {
        if (!file.url.isLocalFile())
            continue;
        PickedMedia picked;
        picked.path = file.url.toLocalFile();
        if (naming == Naming::fromDialog) {
            picked.fileName = file.fileName;
            picked.fileSize = std::max<qint64>(file.size, 0);
        } else {
            const QFileInfo info(picked.path);
            picked.fileName = picked.path.section(u'/', -1);
            picked.fileSize = info.isFile() ? info.size() : 0;
        }
        picked.kind = kind.value_or(mediaKindForFileName(picked.fileName));
        media.append(picked);
    }
    return media;
}

} // namespace

SystemMediaPicker::SystemMediaPicker(FileDialogs& dialogs, bool desktopMode)
    : dialogs_(dialogs), desktopMode_(desktopMode)
{}

QCoro::Task<QList<PickedMedia>> SystemMediaPicker::pickImages(int limit)
{
    if (limit < 1)
        co_return {};
    // The phone's library opens its single-picture picker for a limit of 1.
    const bool multiple = desktopMode_ || limit > 1;
    const QList<ChosenFile> files = co_await dialogs_.openFiles(FileFilter::images, multiple);
    co_return toMedia(files, limit, MediaKind::image,
                      desktopMode_ ? Naming::fromDialog : Naming::fromPath);
}

QCoro::Task<std::optional<PickedMedia>> SystemMediaPicker::pickVideo()
{
    const QList<ChosenFile> files = co_await dialogs_.openFiles(FileFilter::videos, desktopMode_);
    const QList<PickedMedia> media =
        toMedia(files, 1, MediaKind::video, desktopMode_ ? Naming::fromDialog : Naming::fromPath);
    if (media.isEmpty())
        co_return std::nullopt;
    co_return media.first();
}

QCoro::Task<std::optional<PickedMedia>> SystemMediaPicker::pickCamera()
{
    co_return std::nullopt;
}

QCoro::Task<QList<PickedMedia>> SystemMediaPicker::pickFiles()
{
    const QList<ChosenFile> files = co_await dialogs_.openFiles(FileFilter::anyFile, true);
    // The first five answers count, local or not, so fewer may remain.
    co_return toMedia(files, kMaxFiles, std::nullopt, Naming::fromDialog);
}

const Provider<MediaPicker> mediaPickerProvider{
    QStringLiteral("mediaPicker"), [](WindowContainer& c) {
        return std::make_unique<SystemMediaPicker>(c.read(fileDialogsProvider),
                                                   c.read(desktopFeaturesProvider));
    }};

} // namespace tessaro
