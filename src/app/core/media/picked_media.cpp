/*
 * Gives a picked medium's path without its URL prefix, and a one-line text of its type, name and
 * size.
 */
#include "core/media/picked_media.h"

namespace tessaro {

QString PickedMedia::localPath() const
{
    if (path.startsWith(u"file://"))
        return path.mid(7);
    return path;
}

QString PickedMedia::toString() const
{
    return QStringLiteral("PickedMedia(") + messageTypeOf(kind) + QStringLiteral(", ") + fileName +
           QStringLiteral(", ") + QString::number(fileSize) + QStringLiteral(" B)");
}

} // namespace tessaro
