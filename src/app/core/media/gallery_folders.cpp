/*
 * Names the folders for saved pictures and videos, either the system's own or fixed subfolders of
 * a root; neither way creates them.
 */
#include "core/media/gallery_folders.h"

#include <QStandardPaths>

namespace tessaro {

GalleryFolders GalleryFolders::standard()
{
    using SP = QStandardPaths;
    return {SP::writableLocation(SP::PicturesLocation), SP::writableLocation(SP::MoviesLocation)};
}

GalleryFolders GalleryFolders::under(const QString& root)
{
    return {root + QStringLiteral("/Pictures"), root + QStringLiteral("/Movies")};
}

} // namespace tessaro
