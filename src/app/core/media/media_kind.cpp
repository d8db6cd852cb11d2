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
    static constexpr QStringView images[] = {u"jpg", u"jpeg", u"png", u"bmp", u"gif"};
    static constexpr QStringView videos[] = {u"mp4", u"3gp", u"avi", u"m2v", u"mkv", u"mov"};
    for (const QStringView known : images) {
        if (extension == known)
            return MediaKind::image;
    }
    for (const QStringView known : videos) {
        if (extension == known)
            return MediaKind::video;
    }
    return MediaKind::file;
}

} // namespace tessaro
