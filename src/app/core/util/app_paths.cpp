/*
 * Builds the set of application folders, from the platform's standard locations or under one root,
 * and makes them ready for writing. prepare() takes documents, config and temp in that order and
 * stops at the first failure, whose text it returns; an empty optional means success. It neither
 * creates nor checks the downloads folder.
 */
#include "core/util/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessaro {
namespace {

std::optional<QString> ensureWritableDir(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("系统没有给出这个目录");
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return QStringLiteral("已有同名文件：") + path;
    // mkpath also succeeds when the directory already exists, so preparing the same folders again
    // does no harm.
    if (!QDir().mkpath(path))
        return QStringLiteral("建不了目录：") + path;
    // Permission bits do not stop root, so try a real write.
    QTemporaryFile probe(path + QStringLiteral("/.write-probe-XXXXXX"));
    // The probe deletes its file when it goes out of scope, so nothing stays behind in the folder.
    if (!probe.open())
        return QStringLiteral("目录不可写：") + path;
    return std::nullopt;
}

std::optional<QString> ensurePrivateDir(const QString& path)
{
    // This runs first because it creates the directory that lstat looks at below.
    if (auto error = ensureWritableDir(path))
        return error;
#ifdef Q_OS_UNIX
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // lstat does not follow a symbolic link, so a link to a directory is refused here although the
    // checks above accept it.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("临时目录不是真目录：") + path;
    if (st.st_uid != ::geteuid())
        return QStringLiteral("临时目录不属于当前用户：") + path;
    // Changes the mode only when it differs: 0755 is narrowed to 0700, while 0700 skips the chmod.
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return QStringLiteral("改不了临时目录的权限：") + path;
#endif
    return std::nullopt;
}

} // namespace

AppPaths::AppPaths(QString documents, QString temp, QString downloads, QString config)
    : documents_(std::move(documents)), temp_(std::move(temp)), downloads_(std::move(downloads)),
      config_(std::move(config))
{
}

AppPaths AppPaths::standard()
{
    using SP = QStandardPaths;
    return AppPaths(SP::writableLocation(SP::AppDataLocation),
                    SP::writableLocation(SP::CacheLocation) + QStringLiteral("/tmp"),
                    SP::writableLocation(SP::DownloadLocation),
                    SP::writableLocation(SP::AppConfigLocation));
}

AppPaths AppPaths::under(const QString& root)
{
    return AppPaths(root + QStringLiteral("/documents"), root + QStringLiteral("/cache/tmp"),
                    root + QStringLiteral("/downloads"), root + QStringLiteral("/config"));
}

QString AppPaths::settingsFile() const
{
    return config_ + QStringLiteral("/settings.json");
}

std::optional<QString> AppPaths::prepare() const
{
    if (auto error = ensureWritableDir(documents_))
        return error;
    if (auto error = ensureWritableDir(config_))
        return error;
    return ensurePrivateDir(temp_);
}

} // namespace tessaro
