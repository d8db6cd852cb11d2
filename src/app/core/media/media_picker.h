#pragma once

#include "core/media/picked_media.h"
#include "core/platform/provider.h"

#include <QCoroTask>
#include <QList>
#include <optional>

namespace tessaro {

class FileDialogs;

// Lets the user choose media to send. An empty list or none means the user
// chose nothing.
class MediaPicker {
public:
    virtual ~MediaPicker() = default;

    // At most limit pictures.
    virtual QCoro::Task<QList<PickedMedia>> pickImages(int limit = 9) = 0;
    virtual QCoro::Task<std::optional<PickedMedia>> pickVideo() = 0;
    // A photo taken now.
    virtual QCoro::Task<std::optional<PickedMedia>> pickCamera() = 0;
    // At most 5 files of any kind.
    virtual QCoro::Task<QList<PickedMedia>> pickFiles() = 0;
};

// Both modes choose through the file dialog. Desktop mode (the main window)
// lets the user select many files and keeps the first ones; phone mode
// (child windows, tests) stands in for the photo library: a single-picture
// limit selects one file, and names come from the path. Neither has a camera
// here, so pickCamera gives none.
class SystemMediaPicker final : public MediaPicker {
public:
    static constexpr int kMaxFiles = 5;

    SystemMediaPicker(FileDialogs& dialogs, bool desktopMode);

    [[nodiscard]] bool desktopMode() const { return desktopMode_; }

    QCoro::Task<QList<PickedMedia>> pickImages(int limit = 9) override;
    QCoro::Task<std::optional<PickedMedia>> pickVideo() override;
    QCoro::Task<std::optional<PickedMedia>> pickCamera() override;
    QCoro::Task<QList<PickedMedia>> pickFiles() override;

private:
    FileDialogs& dialogs_;
    bool desktopMode_;
};

// Desktop mode is the window's desktopFeaturesProvider when it is made.
extern const Provider<MediaPicker> mediaPickerProvider;

} // namespace tessaro
