/*
 * Keeps the newest messages of one conversation in memory and turns each change of the store into
 * a small step that a reader applies to its own copy. step() sends the first call to reload(), a
 * rerun without changes to resize() and a write to follow(); the last two hand the positions that
 * leave and the rows that arrive to merge(). merge() builds the step and applies it to held_
 * itself, so both lists move alike. held_ must stay sorted by cursor, as the binary searches rely
 * on it, and placeOf_ must hold the cursor of each held row.
 */
#include "data/db/message_window.h"

#include "data/db/app_database.h"
#include "data/db/message_holes.h"
#include "data/db/message_rows.h"
#include "data/db/message_statements.h"
#include "data/db/sql_connection.h"
#include "data/db/sql_helpers.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>

namespace tessaro {
namespace {

const QString& holesTable()
{
    // Already in lower case, the form in which touchedRows() looks up a table name among the
    // changes.
    static const QString name = QStringLiteral("db_message_holes");
    return name;
}

bool older(const Message& a, const Message& b)
{
    return MessageCursor::of(a) < MessageCursor::of(b);
}

// Runs of consecutive positions, as (first, count), in the order given.
QList<std::pair<int, int>> runsOf(const QList<int>& positions)
{
    QList<std::pair<int, int>> runs;
    for (int p : positions) {
        // Only the last run can grow, so positions must ascend to be grouped: 3, 4, 5, 9 gives (3,
        // 3) and (9, 1).
        if (!runs.isEmpty() && runs.last().first + runs.last().second == p)
            ++runs.last().second;
        else
            runs.append({p, 1});
    }
    return runs;
}

} // namespace

void MessageWindowStep::applyTo(QList<Message>& list) const
{
    // On a reload, inserted is the whole new list and the positions are not used.
    if (change.reload) {
        list = inserted;
        return;
    }
    // Each run at once: a page comes in at the old end, where a list that
    // has room before its first element takes it without moving the rest.
    const QList<std::pair<int, int>> gone = runsOf(change.removed);
    // Removed positions refer to the old list, so the highest run goes first; removing a lower one
    // would shift those after it.
    for (auto run = gone.crbegin(); run != gone.crend(); ++run)
        list.remove(run->first, run->second);
    qsizetype next = 0;
    // Inserted positions refer to the new list and are filled in ascending order, so everything
    // before a run is already in its final place when the run goes in.
    for (const auto& [first, count] : runsOf(change.inserted)) {
        if (first == 0) {
            // Each prepend pushes the earlier ones back, so the run is taken from its last message
            // to its first.
            for (int i = count - 1; i >= 0; --i)
                list.prepend(inserted.at(next + i));
        } else if (first == list.size()) {
            for (int i = 0; i < count; ++i)
                list.append(inserted.at(next + i));
        } else {
            // Room for the whole run is made at once and then overwritten, so the rows behind it
            // move only once.
            list.insert(first, count, Message{});
            std::copy(inserted.cbegin() + next, inserted.cbegin() + next + count,
                      list.begin() + first);
        }
        next += count;
    }
    // Updated positions also refer to the new list and hold only after the removals and
    // insertions.
    for (qsizetype i = 0; i < change.updated.size(); ++i)
        list[change.updated.at(i)] = updated.at(i);
}

SqlWatch<MessageWindowStep> MessageWindow::follow(SqlDatabase& db,
                                                  std::shared_ptr<MessageWindow> window,
                                                  std::function<void(const MessageWindowStep&)> onChange)
{
    // The holes table is followed too, since a moved hole changes where the list ends without
    // touching any message.
    SqlQuery query{{}, {}, {AppDatabase::dbMessages().name(), holesTable()}};
    query.first = true;
    // The follower shares ownership of the window, which therefore lives at least as long as that
    // function.
    return db.follow<MessageWindowStep>(
        std::move(query),
        [window = std::move(window)](SqlConnection& c, const SqlChanges* changes) {
            return window->step(c, changes);
        },
        std::move(onChange));
}

MessageWindow::MessageWindow(QString conversationId, int limit)
    : conversationId_(std::move(conversationId)), wanted_(std::max(limit, 0))
{}

MessageWindow::Edge MessageWindow::readEdge(SqlConnection& connection) const
{
    const std::optional<SqlRow> row = connection.selectOne(message_sql::listedEdge, {conversationId_});
    // Without a row the edge is (0, 0), which no message with a later send time falls under.
    if (!row)
        return {};
    return {row->int64(QStringLiteral("newer_send_time")),
            row->int64(QStringLiteral("newer_server_id"))};
}

QList<Message> MessageWindow::readBefore(SqlConnection& connection,
                                         std::optional<MessageCursor> cursor, int n,
                                         int& rowsRead) const
{
    if (n <= 0)
        return {};
    // No cursor means starting from the far end of the order, so one statement serves both cases.
    const MessageCursor from = cursor.value_or(MessageCursor{
        std::numeric_limits<qint64>::max(), MessageCursor::unnumbered,
        std::numeric_limits<qint64>::max()});
    const SqlRows rows = connection.select(
        message_sql::listedBefore,
        {conversationId_, from.sendTime, from.serverOrder, from.localId, n});
    rowsRead += int(rows.size());
    QList<Message> messages;
    messages.reserve(rows.size());
    // Walked backwards: the statement gives the newest first, the list runs oldest first.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        messages.append(messageFromRow(DbMessage::fromRow(*it)));
    return messages;
}

std::shared_ptr<const MessageWindowStep> MessageWindow::step(SqlConnection& connection,
                                                             const SqlChanges* changes)
{
    if (!started_) {
        started_ = true;
        // The limit is copied from the atomic here and in resize() only, so a setLimit() from
        // another thread cannot change it in the middle of a step, and a write's step keeps the
        // old limit.
        limit_ = wanted_.load();
        edge_ = readEdge(connection);
        held_.clear();
        return reload(connection, 0);
    }
    if (!changes)
        return resize(connection);
    return follow(connection, *changes);
}

MessageDao::NewestEdge MessageWindow::edge(SqlConnection& connection) const
{
    MessageDao::NewestEdge edge;
    edge.hole = MessageHoles::nearest(connection, conversationId_);
    edge.held = int(held_.size());
    if (!held_.isEmpty())
        edge.oldest = held_.constFirst();
    // A list short of its limit holds every listed row.
    if (held_.size() >= limit_) {
        int rowsRead = 0;
        QList<Message> below = readBefore(
            connection, edge.oldest ? std::optional(MessageCursor::of(*edge.oldest)) : std::nullopt,
            1, rowsRead);
        if (!below.isEmpty()) {
            // One more than the limit says that the list goes on below, not by how much: with 50
            // held of 50 and a row below, held is 51 and oldest is that row.
            edge.held = limit_ + 1;
            edge.oldest = below.constFirst();
        }
    }
    return edge;
}

std::shared_ptr<const MessageWindowStep> MessageWindow::reload(SqlConnection& connection,
                                                               int rowsRead)
{
    QList<Message> next = readBefore(connection, std::nullopt, limit_, rowsRead);
    auto step = std::make_shared<MessageWindowStep>();
    step->limit = limit_;
    step->rowsRead = rowsRead;
    // Compared with the list held so far, so even a full read hands on only the differences unless
    // the diff itself asks for a reload.
    step->change = diffMessageLists(held_, next);
    if (step->change.reload) {
        step->inserted = next;
    } else {
        for (int j : std::as_const(step->change.inserted))
            step->inserted.append(next.at(j));
        for (int j : std::as_const(step->change.updated))
            step->updated.append(next.at(j));
    }
    held_ = std::move(next);
    placeOf_.clear();
    placeOf_.reserve(held_.size());
    for (const Message& m : std::as_const(held_))
        placeOf_.insert(m.localId.value_or(0), MessageCursor::of(m));
    return step;
}

std::shared_ptr<const MessageWindowStep> MessageWindow::resize(SqlConnection& connection)
{
    const int wanted = wanted_.load();
    // Measured against the old limit, so it has to be worked out before limit_ changes.
    const bool full = held_.size() >= limit_;
    const int before = limit_;
    limit_ = wanted;
    int rowsRead = 0;
    QList<Message> page;
    // A list short of its limit already holds every listed row.
    if (wanted > before && full) {
        std::optional<MessageCursor> oldest;
        if (!held_.isEmpty())
            oldest = MessageCursor::of(held_.constFirst());
        // Going from 50 to 80 with 50 held reads the 30 rows below the oldest. A lowered limit
        // reads nothing, and merge() drops the surplus from the old end.
        page = readBefore(connection, oldest, wanted - int(held_.size()), rowsRead);
    }
    return merge({}, std::move(page), rowsRead);
}

std::optional<QList<qint64>> MessageWindow::touchedRows(const SqlChanges& changes) const
{
    static const QString messages = AppDatabase::dbMessages().name().toLower();
    if (!changes.tables.contains(messages))
        return QList<qint64>{};
    // Kept by conversation however many rows changed (AppDatabase).
    const auto byKey = changes.byKey.constFind(messages);
    // Not the same as an empty list: the table changed but its rows were not told, which makes
    // follow() read the list again.
    if (byKey == changes.byKey.cend())
        return std::nullopt;
    return byKey->value(conversationId_);
}

std::shared_ptr<const MessageWindowStep> MessageWindow::follow(SqlConnection& connection,
                                                               const SqlChanges& changes)
{
    int rowsRead = 0;
    // Kept to tell whether the edge moved and, further down, in which direction.
    const Edge edgeBefore = edge_;
    if (changes.tables.contains(holesTable()))
        edge_ = readEdge(connection);
    const std::optional<QList<qint64>> touched = touchedRows(changes);
    if (!touched)
        return reload(connection, 0); // rows changed that no one named: the list again
    // A row may be told more than once (written twice in one transaction).
    const QSet<qint64> ids(touched->cbegin(), touched->cend());
    // Seeking each of more rows than the list holds costs more than reading
    // the list again.
    if (ids.size() > limit_)
        return reload(connection, 0);
    // The usual way out for a write to other conversations, or for a hole change that left this
    // edge where it was.
    if (edge_ == edgeBefore && ids.isEmpty())
        return nullptr;

    const bool full = held_.size() >= limit_;
    // The oldest row as it was before the write divides the reads: named rows from there up are
    // read by id, rows below it by readBefore(), so none arrives twice.
    std::optional<MessageCursor> oldest;
    if (!held_.isEmpty())
        oldest = MessageCursor::of(held_.constFirst());
    // What leaves: the held rows the write named (they come back below
    // when they are still listed) and those under an edge that moved up.
    const Edge lowest = edge_;
    // Counts the held rows below the edge; a row exactly on it stays. With the edge at (500, 7), a
    // row at (500, 6) leaves and one at (500, 7) does not.
    const qsizetype under =
        std::partition_point(held_.cbegin(), held_.cend(),
                             [&lowest](const Message& m) {
                                 return Edge{m.sendTime, MessageCursor::of(m).serverOrder} < lowest;
                             }) -
        held_.cbegin();
    QList<int> gone;
    for (qsizetype i = 0; i < under; ++i)
        gone.append(int(i));
    for (qint64 id : std::as_const(ids)) {
        const auto place = placeOf_.constFind(id);
        if (place == placeOf_.cend())
            continue; // a row the list did not hold
        // Searched by the cursor the row had when it was taken in, as the write may have given it
        // another one.
        const qsizetype at = std::lower_bound(held_.cbegin(), held_.cend(), *place,
                                              [](const Message& m, const MessageCursor& c) {
                                                  return MessageCursor::of(m) < c;
                                              }) -
                             held_.cbegin();
        // Rows under the edge are in gone already; a position listed twice would upset the counts
        // here and in merge().
        if (at >= under && at < held_.size())
            gone.append(int(at));
    }
    // The ids come from a set in no particular order, while merge() searches gone by bisection.
    std::sort(gone.begin(), gone.end());
    // A full list, or one whose end moved down, takes rows from below its
    // oldest only through the refill, which reads them by key; otherwise
    // it held every listed row, and a named row anywhere belongs to it.
    const bool refill = full || edge_ < edgeBefore;
    QList<Message> arrived;
    // An empty list that may take rows reads them all from the newest.
    if (!ids.isEmpty() && (oldest || !refill)) {
        const SqlValue idList = jsonIdList(ids.values());
        const SqlRows rows =
            oldest && refill
                ? connection.select(message_sql::listedByIdsFrom,
                                    {conversationId_, idList, oldest->sendTime,
                                     oldest->serverOrder, oldest->localId})
                : connection.select(message_sql::listedByIds, {conversationId_, idList});
        rowsRead += int(rows.size());
        for (const SqlRow& row : rows)
            arrived.append(messageFromRow(DbMessage::fromRow(row)));
        std::sort(arrived.begin(), arrived.end(), older);
    }
    // With a limit of 50, 50 held, 3 gone and 1 back, kept is 48 and two rows are read from below.
    const qsizetype kept = held_.size() - gone.size() + arrived.size();
    if (kept < limit_ && refill) {
        QList<Message> below = readBefore(connection, oldest, int(limit_ - kept), rowsRead);
        // Every refilled row is older than the former oldest, so putting them in front keeps
        // arrived sorted, as merge() needs.
        below.append(std::move(arrived));
        arrived = std::move(below);
    }
    if (gone.isEmpty() && arrived.isEmpty())
        return nullptr;
    std::shared_ptr<const MessageWindowStep> step = merge(gone, std::move(arrived), rowsRead);
    // The named rows may have come back exactly as they were, in which case there is nothing to
    // deliver.
    return step->change.isEmpty() ? nullptr : step;
}

std::shared_ptr<const MessageWindowStep> MessageWindow::merge(const QList<int>& gone,
                                                              QList<Message> arrived, int rowsRead)
{
    auto step = std::make_shared<MessageWindowStep>();
    step->limit = limit_;
    step->rowsRead = rowsRead;
    const auto goneBefore = [&gone](qsizetype p) {
        return std::lower_bound(gone.cbegin(), gone.cend(), int(p)) - gone.cbegin();
    };
    // Where each arrived row lands among the rows that stay.
    QList<qsizetype> landing(arrived.size());
    for (qsizetype i = 0; i < arrived.size(); ++i) {
        const qsizetype at =
            std::lower_bound(held_.cbegin(), held_.cend(), arrived.at(i), older) - held_.cbegin();
        // The place among held rows, less the gone ones before it, plus the arrivals already
        // placed. With 5 held and position 1 gone, arrivals at 3 and 5 land at 2 and 5.
        landing[i] = at - goneBefore(at) + i;
    }
    const qsizetype stay = held_.size() - gone.size();
    const qsizetype total = stay + arrived.size();
    // The oldest beyond the limit leave: walked from the old end, held rows
    // and arrived ones in order.
    qsizetype drop = std::max<qsizetype>(0, total - limit_);
    QList<int> removed = gone;
    qsizetype nextArrived = 0;
    qsizetype nextHeld = 0;
    // Here merged is a position in the combined list. An arrival that lands on it is passed over
    // and never reported; otherwise the next held row that is not gone is removed.
    for (qsizetype merged = 0; merged < drop; ++merged) {
        while (nextHeld < held_.size() && std::binary_search(gone.cbegin(), gone.cend(), int(nextHeld)))
            ++nextHeld;
        if (nextArrived < arrived.size() && landing.at(nextArrived) == merged)
            ++nextArrived;
        else
            removed.append(int(nextHeld++));
    }
    // The dropped positions were added behind the gone ones, and applyTo() needs them ascending.
    std::sort(removed.begin(), removed.end());
    // A named row back where it was is an update of its place, and nothing
    // when it did not change.
    QHash<qint64, int> goneAt;
    for (int p : gone)
        goneAt.insert(held_.at(p).localId.value_or(0), p);
    QList<int> replaced;
    for (qsizetype i = nextArrived; i < arrived.size(); ++i) {
        const Message& m = arrived.at(i);
        const int newAt = int(landing.at(i) - drop);
        const auto was = goneAt.constFind(m.localId.value_or(0));
        // The same cursor means the same place, so the row is at most updated. A row whose cursor
        // changed is reported as a removal and an insertion.
        if (was != goneAt.cend() && MessageCursor::of(held_.at(*was)) == MessageCursor::of(m)) {
            replaced.append(*was);
            if (!(held_.at(*was) == m)) {
                step->change.updated.append(newAt);
                step->updated.append(m);
            }
            continue;
        }
        step->change.inserted.append(newAt);
        step->inserted.append(m);
    }
    // A row that came back to its place must not be removed, or its update would land on another
    // message.
    for (int p : std::as_const(replaced))
        removed.removeOne(p);
    // Done while held_ still has its old positions, and before the insertions below: a moved row
    // is in both lists, and the other order would erase its new place.
    for (int p : std::as_const(removed))
        placeOf_.remove(held_.at(p).localId.value_or(0));
    for (const QList<Message>* came : {&step->inserted, &step->updated})
        for (const Message& m : *came)
            placeOf_.insert(m.localId.value_or(0), MessageCursor::of(m));
    step->change.removed = std::move(removed);
    // The window applies the same step as its readers, which keeps held_ equal to the list they
    // hold and the next positions valid for both.
    step->applyTo(held_);
    return step;
}

} // namespace tessaro
