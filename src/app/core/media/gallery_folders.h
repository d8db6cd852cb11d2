#pragma once

#include <QString>

namespace tessaro {

// Where saved pictures and videos go when the window has no downloads-style
// desktop behaviour: our own stand-in for a phone's photo gallery.
struct GalleryFolders {
    QString pictures;
    QString movies;

    // The user's Pictures and Movies folders.
    [[nodiscard]] static GalleryFolders standard();
    [[nodiscard]] static GalleryFolders under(const QString& root);
};

} // namespace tessaro
