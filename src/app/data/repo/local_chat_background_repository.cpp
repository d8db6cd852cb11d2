/*
 * Keeps a conversation's background in two places that must agree: a picture file in one folder
 * and an entry in the store naming it. Picking checks the chosen file, copies it under the
 * conversation's safe id, deletes that conversation's other files, then saves the path and raises
 * the revision. Removing and clearing undo both halves, for one conversation or for the whole
 * folder. The folder is worked out anew for each operation, while load() answers from the store
 * entry alone.
 */
#include "data/repo/local_chat_background_repository.h"

#include "core/media/media_picker.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <filesystem>
#include <stdexcept>

namespace tessaro {

namespace {

constexpr QStringView kBackgroundTag = u"[聊天背景]";
const QString kFolderName = QStringLiteral("chat-bg");

// Also given whole paths, so the last dot may sit in a folder name: "/a.b/pic" yields ".b/pic",
// which isKeptSuffix() then turns down.
QString suffixCandidate(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool isKeptSuffix(const QString& suffix)
{
    static const QStringList kept{QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                  QStringLiteral(".png"), QStringLiteral(".webp"),
                                  QStringLiteral(".gif"), QStringLiteral(".bmp")};
    return kept.contains(suffix);
}

// The file name without its suffix; a name whose only dot is its first
// character is its own base.
QString baseOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.left(dot) : fileName;
}

[[noreturn]] void fail(const QString& why)
{
    throw std::runtime_error((QStringLiteral("chat background: ") + why).toStdString());
}

// Copies source under a temporary name in the folder, then renames it over
// target in one step: until the copy is whole, the current background (which
// its entry still names) stays as it was. A link at target is replaced, never
// followed.
void replaceWithCopy(const QString& source, const QString& folder, const QString& target)
{
    // Every failure below throws while the temporary file still has auto-remove on, so a partial
    // copy is deleted as the stack unwinds.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        fail(in.errorString());
    // Starts with a dot: never a conversation's file name.
    QTemporaryFile out(folder + QStringLiteral("/.incoming-XXXXXX"));
    if (!out.open())
        fail(out.errorString());
    QByteArray chunk;
    // Reads 65536 bytes at a time, so a large picture is never held in memory whole.
    while (!(chunk = in.read(1 << 16)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            fail(out.errorString());
    }
    // read() returns an empty array both at the end and on an error; only this check tells a
    // complete copy from a cut-off one.
    if (in.error() != QFileDevice::NoError)
        fail(in.errorString());
    // Buffered bytes must reach the file before the rename, so that a write error shows while
    // target is still the old picture.
    if (!out.flush())
        fail(out.errorString());
    // QFile::rename() refuses an existing target, whereas this call replaces it. Both names are in
    // the same folder, which keeps the rename within one file system.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(out.fileName()).toStdString(),
                            QFile::encodeName(target).toStdString(), error);
    if (error)
        fail(QString::fromStdString(error.message()));
    // The temporary name is gone after the rename, so the destructor must no longer try to delete
    // it.
    out.setAutoRemove(false);
}

} // namespace

LocalChatBackgroundRepository::LocalChatBackgroundRepository(CredentialStore& store,
                                                             MediaPicker& picker,
                                                             DocumentsFolder documents,
                                                             QObject* parent)
    : ChatBackgroundRepository(parent), store_(store), picker_(picker),
      documents_(std::move(documents))
{}

QString LocalChatBackgroundRepository::safeIdOf(const QString& conversationId)
{
    // For example, "u:12.5" becomes "u_12_5". Since no dot survives, the first dot in a stored
    // file's name is where its suffix starts.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString safe = conversationId;
    return safe.replace(unsafe, QStringLiteral("_"));
}

QString LocalChatBackgroundRepository::suffixOf(const PickedMedia& picked)
{
    // The shown name wins over the path: "Cat.JPEG" gives ".jpeg", and "cat.heic" with a path
    // ending in ".png" gives ".png". The suffix only names the copy; the bytes are not converted.
    for (const QString& name : {picked.fileName, picked.localPath()}) {
        const QString suffix = suffixCandidate(name);
        if (isKeptSuffix(suffix))
            return suffix;
    }
    return QStringLiteral(".jpg");
}

std::optional<QString> LocalChatBackgroundRepository::folder() const
{
    const QString documents = documents_ ? documents_() : QString();
    if (documents.isEmpty() || !QDir::isAbsolutePath(documents))
        return std::nullopt;
    // cleanPath() drops doubled and trailing slashes, so "/home/me/" gives "/home/me/chat-bg", the
    // ending clearAll() checks for.
    return QDir::cleanPath(documents + u'/' + kFolderName);
}

ChatBackground LocalChatBackgroundRepository::load(const QString& conversationId) const
{
    return store_.chatBackground(conversationId);
}

QCoro::Task<std::optional<ChatBackground>>
LocalChatBackgroundRepository::pickImage(QString conversationId)
{
    OwnerGuard guard(this);
    auto picking = guard(picker_.pickImages(1));
    const QList<PickedMedia> picked = co_await std::move(picking);
    // An empty pick or a vanished file returns nothing and leaves the folder, the entry and the
    // revision untouched; folder and copy failures throw instead.
    if (picked.isEmpty())
        co_return std::nullopt;
    const PickedMedia& chosen = picked.first();
    const QString source = chosen.localPath();
    if (!QFileInfo(source).isFile()) {
        logEvent(kBackgroundTag, QStringLiteral("选中的文件已经不在了：") + source);
        co_return std::nullopt;
    }

    const std::optional<QString> dir = folder();
    if (!dir)
        throw std::runtime_error("chat background: the documents folder is unknown");
    if (!QDir().mkpath(*dir))
        throw std::runtime_error(
            QStringLiteral("chat background: cannot create %1").arg(*dir).toStdString());
    const QString safeId = safeIdOf(conversationId);
    const QString target = *dir + u'/' + safeId + suffixOf(chosen);

    // A picture picked from the folder itself is already where it belongs.
    const QString sourceCanonical = QFileInfo(source).canonicalFilePath();
    // canonicalFilePath() is empty for a target that does not exist yet, so a first pick always
    // differs here and is copied.
    if (sourceCanonical != QFileInfo(target).canonicalFilePath())
        replaceWithCopy(source, *dir, target);
    // Only now that the new picture is in place do the conversation's older
    // files go: the picked file may be one of them.
    deleteFilesOf(*dir, safeId, target);

    // Picking a second ".jpg" gives the same path as the first, so the saved text alone cannot
    // show the change; the revision is raised after every save.
    auto saving = store_.saveChatBackground(conversationId, target);
    co_await guard(std::move(saving));
    raiseRevision();
    co_return load(conversationId);
}

QCoro::Task<> LocalChatBackgroundRepository::remove(QString conversationId)
{
    OwnerGuard guard(this);
    // With no usable folder the file deletion is skipped, but the entry is still emptied below.
    if (const std::optional<QString> dir = folder(); dir && QFileInfo(*dir).isDir())
        deleteFilesOf(*dir, safeIdOf(conversationId), {});
    auto saving = store_.saveChatBackground(conversationId, QString());
    co_await guard(std::move(saving));
    raiseRevision();
}

QCoro::Task<> LocalChatBackgroundRepository::clearAll()
{
    // The entries go first: if clearing them throws, the pictures they name are still there. A
    // folder that cannot be deleted is only logged, and the revision still rises.
    OwnerGuard guard(this);
    auto clearing = store_.clearChatBackgrounds();
    co_await guard(std::move(clearing));

    // Only our own folder under an absolute documents path is ever deleted
    // with its contents.
    const std::optional<QString> dir = folder();
    if (dir && dir->endsWith(u'/' + kFolderName)) {
        const QFileInfo info(*dir);
        // This test has to precede isDir(), which follows a link and would report a linked folder
        // as a real one.
        if (info.isSymLink()) {
            // A link is removed, never what it points at.
            if (!QFile::remove(*dir))
                logEvent(kBackgroundTag,
                         QStringLiteral("清背景目录失败（已忽略）：cannot remove link ") + *dir);
        } else if (info.isDir() && !QDir(*dir).removeRecursively()) {
            logEvent(kBackgroundTag, QStringLiteral("清背景目录失败（已忽略）：cannot remove ") + *dir);
        }
    }
    raiseRevision();
}

void LocalChatBackgroundRepository::deleteFilesOf(const QString& folder, const QString& safeId,
                                                  const QString& keep) const
{
    // System also lists broken links, which Files alone would leave out.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!keep.isEmpty() && entry.absoluteFilePath() == QFileInfo(keep).absoluteFilePath())
            continue;
        // The whole base name must match, not a prefix: for "c1", "c1.png" goes but "c12.png"
        // stays. A temporary copy starts with a dot and so never matches a safe id.
        if (baseOf(entry.fileName()) != safeId)
            continue;
        QFile file(entry.absoluteFilePath());
        if (!file.remove())
            logEvent(kBackgroundTag, QStringLiteral("旧背景删不掉：") + file.errorString());
    }
}

} // namespace tessaro
