#pragma once

#include "core/store/melodeck_download.h"

#include <QList>
#include <QtGlobal>

#include <initializer_list>
#include <utility>

namespace tessaro {

// The download records by song id, in the order the songs were downloaded:
// the downloads page lists them so, and the store keeps that order in its
// JSON object's text.
class MelodeckDownloadRecords {
public:
    using Entry = std::pair<qint64, MelodeckDownload>;

    MelodeckDownloadRecords() = default;
    MelodeckDownloadRecords(std::initializer_list<Entry> entries);

    [[nodiscard]] const MelodeckDownload* find(qint64 songId) const;
    [[nodiscard]] MelodeckDownload* find(qint64 songId);
    [[nodiscard]] bool contains(qint64 songId) const { return find(songId) != nullptr; }
    // The record, or an empty one.
    [[nodiscard]] MelodeckDownload value(qint64 songId) const;
    // A new song goes last; a known one keeps its place.
    void insert(qint64 songId, const MelodeckDownload& record);
    void remove(qint64 songId);

    [[nodiscard]] QList<qint64> keys() const;
    [[nodiscard]] qsizetype size() const { return entries_.size(); }
    [[nodiscard]] bool isEmpty() const { return entries_.isEmpty(); }
    [[nodiscard]] const QList<Entry>& entries() const { return entries_; }
    [[nodiscard]] QList<Entry>::const_iterator begin() const { return entries_.cbegin(); }
    [[nodiscard]] QList<Entry>::const_iterator end() const { return entries_.cend(); }

    bool operator==(const MelodeckDownloadRecords&) const = default;

private:
    QList<Entry> entries_;
};

} // namespace tessaro
