#pragma once

#include <QString>
#include <QStringList>

namespace tessaro {

// What a medium is; each kind is sent as a message of the type of its name.
enum class MediaKind { image, video, voice, file };

// "image", "video", "voice", "file".
[[nodiscard]] QString messageTypeOf(MediaKind kind);

// By the file name's last extension, in any case: jpg, jpeg, png, bmp, gif
// are images; mp4, 3gp, avi, m2v, mkv, mov are videos; anything else, a name
// without an extension included, is a file ("a.tar.gz" is a "gz").
[[nodiscard]] MediaKind mediaKindForFileName(const QString& fileName);

// The lower-case extensions that make a file of that kind (images and
// videos); none for the others.
[[nodiscard]] QStringList extensionsOf(MediaKind kind);

} // namespace tessaro
