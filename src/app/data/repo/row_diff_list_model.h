#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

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
    bool applyRows(QList<Row>& rows, const QList<Row>& next,
                   const std::function<QString(const Row&)>& idOf, const Touch& touched,
                   const std::function<bool(const Row&, const Row&)>& same = {})
    {
        const auto equal = [&same](const Row& a, const Row& b) { return same ? same(a, b) : a == b; };
        QHash<QString, qsizetype> wanted;
        wanted.reserve(next.size());
        for (qsizetype i = 0; i < next.size(); ++i)
            wanted.insert(idOf(next.at(i)), i);
        if (wanted.size() != next.size())
            return false;

        // Rows that leave, from the end, a run of neighbours at a time.
        for (qsizetype end = rows.size() - 1; end >= 0;) {
            if (wanted.contains(idOf(rows.at(end)))) {
                --end;
                continue;
            }
            qsizetype first = end;
            while (first > 0 && !wanted.contains(idOf(rows.at(first - 1))))
                --first;
            beginRemoveRows({}, int(first), int(end));
            for (qsizetype i = first; i <= end; ++i)
                touched(rows.at(i), std::nullopt);
            rows.remove(first, end - first + 1);
            endRemoveRows();
            end = first - 1;
        }

        // Then each place from the top: the row that belongs there stays,
        // comes up from further down, or is new. A row that went down is
        // moved once, to where it belongs, when its successor is the one
        // wanted here.
        const auto findFrom = [&rows, &idOf](const QString& id, qsizetype from) -> qsizetype {
            for (qsizetype j = from; j < rows.size(); ++j)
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
        QSet<QString> present;
        present.reserve(rows.size());
        for (const Row& row : std::as_const(rows))
            present.insert(idOf(row));
        for (qsizetype i = 0; i < next.size();) {
            const Row& want = next.at(i);
            const QString wantId = idOf(want);
            if (i < rows.size() && idOf(rows.at(i)) == wantId) {
                setRow(i, want);
                ++i;
                continue;
            }
            if (!present.contains(wantId)) {
                // New rows: the whole run of them at once.
                qsizetype end = i + 1;
                while (end < next.size() && !present.contains(idOf(next.at(end))))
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
                const qsizetype to = std::min(target, rows.size() - 1);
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
