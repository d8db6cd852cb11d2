#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>

#include <functional>
#include <optional>

namespace tessaro {

// The base of list models whose rows have unique text ids: a new list is
// applied as row removals, moves, inserts and changed rows (never a reset),
// so views keep their scroll position, selection and delegates.
//
// Row needs operator== and an id given by idOf.
template<typename Row>
class RowDiffListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // A row that changed, left, arrived or moved among the others (before and
    // after both set to the row).
    using Touch = std::function<void(const std::optional<Row>& before,
                                     const std::optional<Row>& after)>;

    // Turns rows into next. False (and nothing changed) when next repeats an
    // id: such a list cannot be applied row by row. same tells unchanged rows
    // apart (operator== when not given).
    //
    // The rows both lists share at their two ends stay as they are and are
    // only compared: what is worked out is the span between them, so a row
    // of a long list that went up costs the rows it passed, not the list.
    bool applyRows(QList<Row>& rows, const QList<Row>& next,
                   const std::function<QString(const Row&)>& idOf, const Touch& touched,
                   const std::function<bool(const Row&, const Row&)>& same = {})
    {
        const auto equal = [&same](const Row& a, const Row& b) { return same ? same(a, b) : a == b; };
        const auto kept = [&](const Row& a, const Row& b) { return idOf(a) == idOf(b) && equal(a, b); };
        const qsizetype shorter = std::min(rows.size(), next.size());
        qsizetype head = 0;
        while (head < shorter && kept(rows.at(head), next.at(head)))
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head &&
               kept(rows.at(rows.size() - 1 - tail), next.at(next.size() - 1 - tail)))
            ++tail;
        // The span's end in rows moves as rows leave and arrive.
        const auto spanEnd = [&rows, tail] { return rows.size() - tail; };
        const qsizetype nextEnd = next.size() - tail;

        QHash<QString, qsizetype> wanted;
        wanted.reserve(nextEnd - head);
        for (qsizetype i = head; i < nextEnd; ++i)
            wanted.insert(idOf(next.at(i)), i);
        if (wanted.size() != nextEnd - head)
            return false;
        QSet<QString> present;
        present.reserve(spanEnd() - head);
        for (qsizetype i = head; i < spanEnd(); ++i)
            present.insert(idOf(rows.at(i)));
        // A row new to the span may repeat one of the ends: the whole list
        // is looked at only when rows arrive.
        bool arrivals = false;
        for (auto it = wanted.cbegin(); it != wanted.cend() && !arrivals; ++it)
            arrivals = !present.contains(it.key());
        if (arrivals) {
            QSet<QString> ends;
            for (qsizetype i = 0; i < head; ++i)
                ends.insert(idOf(next.at(i)));
            for (qsizetype i = nextEnd; i < next.size(); ++i)
                ends.insert(idOf(next.at(i)));
            for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
                if (ends.contains(it.key()))
                    return false;
        }

        // Rows that leave, from the end, a run of neighbours at a time.
        for (qsizetype end = spanEnd() - 1; end >= head;) {
            if (wanted.contains(idOf(rows.at(end)))) {
                --end;
                continue;
            }
            qsizetype first = end;
            while (first > head && !wanted.contains(idOf(rows.at(first - 1))))
                --first;
            beginRemoveRows({}, int(first), int(end));
            for (qsizetype i = first; i <= end; ++i) {
                present.remove(idOf(rows.at(i)));
                touched(rows.at(i), std::nullopt);
            }
            rows.remove(first, end - first + 1);
            endRemoveRows();
            end = first - 1;
        }

        // Then each place from the top: the row that belongs there stays,
        // comes up from further down, or is new. A row that went down is
        // moved once, to where it belongs, when its successor is the one
        // wanted here.
        const auto findFrom = [&rows, &idOf, &spanEnd](const QString& id, qsizetype from) -> qsizetype {
            for (qsizetype j = from; j < spanEnd(); ++j)
                if (idOf(rows.at(j)) == id)
                    return j;
            return -1;
        };
        const auto setRow = [&](qsizetype i, const Row& want) {
            Row& row = rows[i];
            if (equal(row, want))
                return;
            touched(row, want);
            row = want;
            emit dataChanged(index(int(i)), index(int(i)));
        };
        for (qsizetype i = head; i < nextEnd;) {
            const Row& want = next.at(i);
            const QString wantId = idOf(want);
            if (i < spanEnd() && idOf(rows.at(i)) == wantId) {
                setRow(i, want);
                ++i;
                continue;
            }
            if (!present.contains(wantId)) {
                // New rows: the whole run of them at once.
                qsizetype end = i + 1;
                while (end < nextEnd && !present.contains(idOf(next.at(end))))
                    ++end;
                beginInsertRows({}, int(i), int(end - 1));
                for (qsizetype j = i; j < end; ++j) {
                    rows.insert(j, next.at(j));
                    touched(std::nullopt, next.at(j));
                }
                endInsertRows();
                i = end;
                continue;
            }
            const qsizetype found = findFrom(wantId, i + 1);
            const qsizetype target = wanted.value(idOf(rows.at(i)));
            if (found == i + 1 && target > i) {
                // Row i went down: after the move its successor is in place.
                const qsizetype to = std::min(target, spanEnd() - 1);
                touched(rows.at(i), rows.at(i)); // its place among the others changed
                beginMoveRows({}, int(i), int(i), {}, int(to + 1));
                rows.move(i, to);
                endMoveRows();
                continue;
            }
            if (equal(rows.at(found), want))
                touched(want, want);
            beginMoveRows({}, int(found), int(found), {}, int(i));
            rows.move(found, i);
            endMoveRows();
            setRow(i, want);
            ++i;
        }
        return true;
    }
};

} // namespace tessaro
