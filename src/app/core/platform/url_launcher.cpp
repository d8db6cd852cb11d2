/*
 * Checks web addresses and local files before passing them to the backend. An address given as
 * text goes through a character check and a strict parse, then joins the QUrl overload, which
 * tests scheme and host. A local file is resolved to its real path and tested for runnable types;
 * a runnable one leads to its folder instead. The open calls return the backend's answer, or false
 * when a check stops them. Nothing is remembered between calls.
 */
#include "core/platform/url_launcher.h"

#include "core/util/media_format.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <algorithm>
#include <memory>

namespace tessaro {
namespace {

// Types the system would run, or install, rather than show.
const QStringList& runnableTypes()
{
    static const QStringList types = {
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-sh"),
        QStringLiteral("application/x-csh"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/vnd.microsoft.portable-executable"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("application/x-python"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-python-bytecode"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("application/x-php"),
        QStringLiteral("text/vbscript"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/java-archive"),
        QStringLiteral("application/x-java-jnlp-file"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("application/vnd.flatpak"),
        QStringLiteral("application/vnd.flatpak.ref"),
        QStringLiteral("application/vnd.flatpak.repo"),
        QStringLiteral("application/vnd.debian.binary-package"),
        QStringLiteral("application/x-rpm"),
        QStringLiteral("application/vnd.android.package-archive"),
    };
    return types;
}

bool isRunnableType(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    // Aliases and ancestors are compared too, because one type can go by several names and a
    // subtype must count as well: a script type that inherits application/x-executable matches
    // without an entry of its own.
    QStringList names = type.aliases();
    names.append(type.name());
    names.append(type.allAncestors());
    for (const QString& name : names) {
        if (runnableTypes().contains(name))
            return true;
    }
    return false;
}

bool isWebUrl(const QUrl& url)
{
    // QUrl gives the scheme in lower case, so "HTTPS" passes this exact comparison.
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Blanks, control characters and backslashes are where URL parsers disagree.
bool hasAmbiguousCharacters(const QString& address)
{
    // 0x20 is the space and 0x7f is DEL. Nothing is trimmed first, so a single trailing space is
    // enough to refuse an address.
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == u'\\')
            return true;
    }
    return false;
}

} // namespace

// The backend must be callable: an empty std::function throws std::bad_function_call at the first
// open.
UrlLauncher::UrlLauncher(Backend backend) : backend_(std::move(backend)) {}

UrlLauncher::Backend UrlLauncher::systemBackend()
{
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool UrlLauncher::openUrl(const QString& address) const
{
    if (address.isEmpty() || hasAmbiguousCharacters(address))
        return false;
    // StrictMode makes a malformed address an invalid QUrl instead of repairing it, and isWebUrl
    // then refuses it.
    return openUrl(QUrl(address, QUrl::StrictMode));
}

bool UrlLauncher::openUrl(const QUrl& url) const
{
    if (!isWebUrl(url))
        return false;
    return backend_(url);
}

bool UrlLauncher::openFile(const QString& pathOrUrl) const
{
    const QFileInfo info(localFilePathOf(pathOrUrl));
    if (pathOrUrl.isEmpty() || !info.exists())
        return false;
    // Symbolic links are resolved here, so the type check and the backend both get the target's
    // path, not the name of a link to it.
    const QString path = info.canonicalFilePath();
    // A folder is not a file, so it skips the type check and is opened itself.
    if (info.isFile() && isRunnableFile(path)) {
        revealInFolder(path);
        return false;
    }
    return backend_(QUrl::fromLocalFile(path));
}

bool UrlLauncher::revealInFolder(const QString& pathOrUrl) const
{
    const QString path = localFilePathOf(pathOrUrl);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // The parent comes from the path text: "/a/b.txt" gives "/a", and so does "/a/b" even if b is
    // a folder. The file itself may be gone; only its folder must exist.
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return false;
    return backend_(QUrl::fromLocalFile(folder));
}

bool UrlLauncher::isRunnableFile(const QString& path)
{
    const QFileInfo info(path);
    // The executable bit decides before any type lookup, so even a picture with that bit set
    // counts as runnable.
    if (info.isFile() && info.isExecutable())
        return true;
    const QMimeDatabase db;
    // The name and the content each decide on their own: a launcher renamed
    // to "photo" is still a launcher, and so is a "run.sh" full of text.
    if (isRunnableType(db.mimeTypeForFile(info, QMimeDatabase::MatchDefault)) ||
        isRunnableType(db.mimeTypeForFile(info, QMimeDatabase::MatchContent)))
        return true;
    // One name pattern can belong to several types, while the lookups above each settle on one. A
    // single runnable candidate is enough here.
    const QList<QMimeType> byName = db.mimeTypesForFileName(info.fileName());
    return std::any_of(byName.begin(), byName.end(), isRunnableType);
}

const Provider<UrlLauncher> urlLauncherProvider{
    QStringLiteral("urlLauncher"),
    [](WindowContainer&) { return std::make_unique<UrlLauncher>(UrlLauncher::systemBackend()); }};

} // namespace tessaro
