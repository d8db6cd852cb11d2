// FakeSendState as a file keeps it: a row per uploaded file ("file:<path>",
// its bytes and type), so an upload writes its own file only, and one row
// with the number the next upload takes.

#include "fake_send_state.h"
#include "fake_messaging_server.h"

namespace tessaro::test {

namespace {

// Prefix of the row keys. The rest of the key is the file's path, so "file:/a" names the file
// served under "/a".
const QString sendKeptFile = QStringLiteral("file:");

} // namespace

void FakeSendState::keptFileChanged(const QString& path) const
{
    // The keptAll row holds nextFile_, so it is marked together with the file's own row; otherwise
    // the kept counter could fall behind the kept files.
    keptChanged(keptAll);
    keptChanged(sendKeptFile + path);
}

KeptLayer::Rows FakeSendState::keptRows() const
{
    return keptRowsUnder(sendKeptFile, files_.keys());
}

std::optional<QByteArray> FakeSendState::keptRow(const QString& key) const
{
    if (key == keptAll)
        return keptJson(QJsonObject{{"nextFile", nextFile_}});
    if (!key.startsWith(sendKeptFile))
        return std::nullopt;
    const QString path = key.mid(sendKeptFile.size());
    const auto bytes = files_.constFind(path);
    if (bytes == files_.cend())
        return std::nullopt;
    return keptJson(QJsonObject{{"type", QString::fromLatin1(fileTypes_.value(path))},
                                {"bytes", keptBytes(*bytes)}});
}

std::optional<KeptLayer::Restore> FakeSendState::readKeptRows(const Rows& rows)
{
    const auto all = readKeptJson(rows.value(keptAll));
    // A missing counter also reads as 0 and is refused, since upload numbers start at 1.
    if (!all || all->value(u"nextFile").toInt() <= 0)
        return std::nullopt;
    const int nextFile = all->value(u"nextFile").toInt();
    const auto fileRows = readKeptRowsUnder(rows, sendKeptFile);
    if (!fileRows)
        return std::nullopt;
    struct Kept {
        QByteArray bytes;
        QByteArray type;
    };
    // Rows are decoded into this local table first, so one unreadable row ends the restore with
    // the current files still in place.
    QHash<QString, Kept> files;
    for (auto it = fileRows->cbegin(); it != fileRows->cend(); ++it) {
        const auto bytes = readKeptBytes(it->value(u"bytes"));
        if (!bytes)
            return std::nullopt;
        files.insert(it.key(), Kept{*bytes, it->value(u"type").toString().toLatin1()});
    }
    // Nothing changes until the caller runs this function. It owns copies of the decoded files but
    // uses this object, which must still exist then.
    return [this, files, nextFile] {
        // The old routes go before files_ is cleared, because its keys are the list of paths to
        // remove.
        for (auto it = files_.cbegin(); it != files_.cend(); ++it) {
            server_.removeRoute(it.key());
            routes_.removeAll(it.key());
        }
        files_.clear();
        fileTypes_.clear();
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            serveFile(it.key(), it->bytes, it->type);
        nextFile_ = nextFile;
    };
}

} // namespace tessaro::test
