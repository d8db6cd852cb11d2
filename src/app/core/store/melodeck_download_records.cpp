/*
 * Keeps song ids and their records as pairs in one list and finds a song by scanning it from the
 * front. Writes look the id up first, so an id appears at most once, even when the constructor's
 * list repeats it.
 */
#include "core/store/melodeck_download_records.h"

namespace tessaro {

MelodeckDownloadRecords::MelodeckDownloadRecords(std::initializer_list<Entry> entries)
{
    for (const Entry& entry : entries)
        insert(entry.first, entry.second);
}

const MelodeckDownload* MelodeckDownloadRecords::find(qint64 songId) const
{
    for (const Entry& entry : entries_) {
        if (entry.first == songId)
            return &entry.second;
    }
    return nullptr;
}

// The pointer leads into the list, so a later insert or remove may leave it dangling.
MelodeckDownload* MelodeckDownloadRecords::find(qint64 songId)
{
    for (Entry& entry : entries_) {
        if (entry.first == songId)
            return &entry.second;
    }
    return nullptr;
}

MelodeckDownload MelodeckDownloadRecords::value(qint64 songId) const
{
    const MelodeckDownload* record = find(songId);
    return record ? *record : MelodeckDownload{};
}

void MelodeckDownloadRecords::insert(qint64 songId, const MelodeckDownload& record)
{
    // Inserting ids 5, 9, 5 leaves 5 first, now with the later record.
    if (MelodeckDownload* known = find(songId))
        *known = record;
    else
        entries_.append({songId, record});
}

void MelodeckDownloadRecords::remove(qint64 songId)
{
    entries_.removeIf([songId](const Entry& entry) { return entry.first == songId; });
}

QList<qint64> MelodeckDownloadRecords::keys() const
{
    QList<qint64> ids;
    ids.reserve(entries_.size());
    for (const Entry& entry : entries_)
        ids.append(entry.first);
    return ids;
}

} // namespace tessaro
