/*
 * Decides whether a source string names something the player may open and turns it into the URL to
 * open. resolveAudioSource sorts the string by its form: a leading slash means a local path,
 * otherwise the scheme picks the check. Each helper also receives the original string, so error
 * messages quote what the caller passed rather than a rewritten path.
 */
#include "core/audio/audio_source.h"

#include "core/audio/audio_player.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessaro {
namespace {

// Being noreturn, it can end a function that returns a value, as the last line of
// resolveAudioSource does.
[[noreturn]] void refuse(const QString& why, const QString& source)
{
    throw AudioSourceRefused((why + QStringLiteral(": ") + source).toStdString());
}

QUrl assetUrl(const QUrl& url, const QString& source)
{
    if (!url.host().isEmpty())
        refuse(QStringLiteral("asset address with a host"), source);
    const QString path = url.path();
    const QString clean = QDir::cleanPath(path);
    // Comparing with the cleaned path rejects "..", doubled slashes and a trailing slash:
    // "/assets/../x" cleans to "/x", which differs.
    if (clean != path || !clean.startsWith(QStringLiteral("/assets/")))
        refuse(QStringLiteral("not an application asset"), source);
    if (!QFile::exists(QLatin1Char(':') + clean))
        throw AudioPlayerError((QStringLiteral("missing asset: ") + source).toStdString());
    QUrl resource;
    resource.setScheme(QStringLiteral("qrc"));
    resource.setPath(clean);
    return resource;
}

bool isInside(const QString& canonicalFile, const QString& folder)
{
    // The folder is resolved like the file, so a linked folder still matches. A missing folder
    // gives an empty root, which would otherwise match every absolute path. The added slash keeps
    // "/data/docs2/a" out of "/data/docs".
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !root.isEmpty() && canonicalFile.startsWith(root + QLatin1Char('/'));
}

QUrl localFileUrl(const QString& path, const AppPaths& paths, const QString& source)
{
    if (!QDir::isAbsolutePath(path))
        refuse(QStringLiteral("relative path"), source);
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        // It cannot be resolved, so it cannot be checked: refuse anything that
        // does not even name one of our folders, report the rest as missing.
        const QString clean = QDir::cleanPath(path);
        for (const QString& folder : {paths.documents(), paths.temp(), paths.downloads()}) {
            if (!folder.isEmpty() && clean.startsWith(QDir::cleanPath(folder) + QLatin1Char('/')))
                throw AudioPlayerError((QStringLiteral("missing file: ") + source).toStdString());
        }
        refuse(QStringLiteral("outside the application's folders"), source);
    }
    if (!isInside(canonical, paths.documents()) && !isInside(canonical, paths.temp()) &&
        !isInside(canonical, paths.downloads()))
        refuse(QStringLiteral("outside the application's folders"), source);
    // Runs after the folder check, so a directory inside an accepted folder is reported as
    // unreadable, not refused.
    if (!info.isFile() || !info.isReadable())
        throw AudioPlayerError((QStringLiteral("unreadable file: ") + source).toStdString());
    return QUrl::fromLocalFile(canonical);
}

} // namespace

QUrl resolveAudioSource(const QString& source, const AppPaths& paths)
{
    if (source.isEmpty())
        refuse(QStringLiteral("empty source"), source);
    // Tested before URL parsing, so "#", "?" or "%" in a plain path stay part of the file name.
    if (source.startsWith(QLatin1Char('/')))
        return localFileUrl(source, paths, source);
    const QUrl url(source, QUrl::StrictMode);
    if (!url.isValid())
        refuse(QStringLiteral("malformed address"), source);
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
        if (url.host().isEmpty())
            refuse(QStringLiteral("address without a host"), source);
        return url;
    }
    if (scheme == QStringLiteral("asset"))
        return assetUrl(url, source);
    if (scheme == QStringLiteral("file")) {
        if (!url.host().isEmpty())
            refuse(QStringLiteral("file on another host"), source);
        return localFileUrl(url.toLocalFile(), paths, source);
    }
    // A bare name such as "a.mp3" also ends here, because its scheme is empty.
    refuse(QStringLiteral("unsupported scheme"), source);
}

} // namespace tessaro
