/*
 * Decides whether a picture's address may be loaded and returns the URL to load, or nothing. Web
 * addresses need only a host, while local paths are resolved and then checked against two folders.
 */
#include "core/media/image_source_policy.h"

#include <QDir>
#include <QFileInfo>

namespace tessaro {

namespace {
bool inside(const QString& canonicalFile, const QString& folder)
{
    const QString root = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    // The added slash keeps "/a/temp2" from counting as inside "/a/temp". A missing folder
    // resolves to an empty root, which would otherwise match every absolute path.
    return !root.isEmpty() && canonicalFile.startsWith(root + QLatin1Char('/'));
}
} // namespace

std::optional<QUrl> imageFetchUrl(const QString& address, bool allowLocal, const AppPaths& paths)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"http" || scheme == u"https"))
        return url.host().isEmpty() ? std::nullopt : std::optional(url);
    if (!allowLocal)
        return std::nullopt;
    const QString path = scheme == u"file" ? url.toLocalFile() : text;
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    // Links and ".." resolved first, so only what really lies inside counts.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return std::nullopt;
    if (!inside(canonical, paths.documents()) && !inside(canonical, paths.temp()))
        return std::nullopt;
    // Returns the resolved path, so the caller opens the one that passed the checks.
    return QUrl::fromLocalFile(canonical);
}

} // namespace tessaro
