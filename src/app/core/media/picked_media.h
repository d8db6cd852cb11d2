#pragma once

#include "core/media/media_kind.h"

#include <QString>

namespace tessaro {

// One medium the user chose, on its way to being sent.
struct PickedMedia {
    // Where the file is; may be a "file://" URL.
    QString path;
    // The name shown and sent with the file.
    QString fileName;
    // Bytes; 0 when unknown.
    qint64 fileSize = 0;
    MediaKind kind = MediaKind::file;
    // Seconds; 0 from every picker (the chat input sets it for voice).
    int duration = 0;
    // 0 from every picker.
    double width = 0;
    double height = 0;

    // path without a leading "file://".
    [[nodiscard]] QString localPath() const;
    // "PickedMedia(image, a.jpg, 1024 B)".
    [[nodiscard]] QString toString() const;

    bool operator==(const PickedMedia&) const = default;
};

} // namespace tessaro
