#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace tessaro {

// Tells which received video streams stopped making progress: a mid whose
// counter has not moved for 8 s, or whose statistics vanished 8 s after its
// last change. A mid never listed is never reported.
class SfuStreamWatch {
public:
    static constexpr qint64 stallAfterMs = 8000;

    // counters: mid -> progress counter, in the order the statistics gave
    // them. Returns the stalled mids: the listed ones in that order, then the
    // vanished ones in the order they were first seen.
    QStringList tick(const QList<std::pair<QString, qint64>>& counters, qint64 nowMs);
    // Forgets every mid but these.
    void keep(const QStringList& mids);
    void forget(const QString& mid);
    void reset();

    [[nodiscard]] bool holds(const QString& mid) const { return entries_.contains(mid); }

private:
    struct Entry {
        qint64 value = 0;
        qint64 sinceMs = 0;
    };

    // Insertion order of the mids in entries_.
    QStringList order_;
    QHash<QString, Entry> entries_;
};

} // namespace tessaro
