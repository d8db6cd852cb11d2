/*
 * Maps kinds of media to message types and file extensions. A file name's kind is looked up in the
 * same extension lists that callers can read, so a change to a list also changes how names are
 * classed.
 */
#include "core/media/media_kind.h"

#include <QFileInfo>

namespace tessaro {

QString messageTypeOf(MediaKind kind)
{
    switch (kind) {
    case MediaKind::image:
        return QStringLiteral("image");
    case MediaKind::video:
        return QStringLiteral("video");
    case MediaKind::voice:
        return QStringLiteral("voice");
    case MediaKind::file:
        break;
    }
    return QStringLiteral("file");
}

MediaKind mediaKindForFileName(const QString& fileName)
{
    // Only the name: a dot in a folder name is no extension.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    // The lists are in lower case, hence the lowered suffix: "trip.MOV" becomes "mov", a video.
    for (const MediaKind kind : {MediaKind::image, MediaKind::video}) {
        if (extensionsOf(kind).contains(extension))
            return kind;
    }
    return MediaKind::file;
}

QStringList extensionsOf(MediaKind kind)
{
    switch (kind) {
    case MediaKind::image:
        return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                QStringLiteral("bmp"), QStringLiteral("gif")};
    case MediaKind::video:
        return {QStringLiteral("mp4"), QStringLiteral("3gp"), QStringLiteral("avi"),
                QStringLiteral("m2v"), QStringLiteral("mkv"), QStringLiteral("mov")};
    // With no extensions listed for voice, a file name never yields that kind: "note.mp3" is a
    // file.
    case MediaKind::voice:
    case MediaKind::file:
        break;
    }
    return {};
}

} // namespace tessaro
