/*
 * Replays the store's recent changes onto a fetched conversation list before that list is written.
 * A fetch remembers the sequence number at its start, and each recorded edit takes the next
 * number, so overlay applies just the edits numbered above the start, in the order they were made.
 * Ending a fetch trims the edits no open fetch still needs. One mutex guards the counter, the open
 * starts and the edits.
 */
#include "data/db/conversation_edit_log.h"

#include <QHash>

namespace tessaro {

namespace {

// Every column the change wrote replaces the fetched one.
void takePresent(DbConversationsCompanion& row, const DbConversationsCompanion& changes)
{
#define TESSARO_TAKE_PRESENT(field, column, type, kind, initial)                                   \
    if (changes.field.present())                                                                   \
        row.field = changes.field;
    TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_TAKE_PRESENT)
#undef TESSARO_TAKE_PRESENT
}

} // namespace

ConversationEditLog::Fetch ConversationEditLog::begin(const std::shared_ptr<ConversationEditLog>& log)
{
    const std::lock_guard lock(log->mutex_);
    // Fetches begun with no edit between them share a number, so it is held once for each.
    log->open_.insert(log->seq_);
    return Fetch(log, log->seq_);
}

// The move empties other.log_, so only the new handle ends the fetch.
ConversationEditLog::Fetch::Fetch(Fetch&& other) noexcept
    : log_(std::move(other.log_)), since_(other.since_)
{}

ConversationEditLog::Fetch& ConversationEditLog::Fetch::operator=(Fetch&& other) noexcept
{
    if (this != &other) {
        // The fetch held so far ends first, while since_ still names its start.
        if (log_)
            log_->end(since_);
        log_ = std::move(other.log_);
        since_ = other.since_;
    }
    return *this;
}

ConversationEditLog::Fetch::~Fetch()
{
    if (log_)
        log_->end(since_);
}

QList<DbConversationsCompanion>
ConversationEditLog::Fetch::overlay(QList<DbConversationsCompanion> rows) const
{
    if (!log_)
        return rows;
    const std::lock_guard lock(log_->mutex_);
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < rows.size(); ++i)
        at.insert(rows.at(i).id.get(), i);
    QList<bool> gone(rows.size(), false);
    for (const Edit& edit : std::as_const(log_->edits_)) {
        if (edit.seq <= since_)
            continue;
        auto found = at.constFind(edit.id);
        if (found == at.constEnd()) {
            if (edit.kind != Kind::written)
                continue; // a change of a row the list does not bring changes nothing
            // Indexed as well, so that later edits of this id find the appended row.
            found = at.insert(edit.id, rows.size());
            rows.append(edit.columns);
            gone.append(false);
            continue;
        }
        switch (edit.kind) {
        case Kind::deleted:
            // Only marked: the indexes in at stay valid, and a later written edit can bring the
            // row back.
            gone[*found] = true;
            break;
        case Kind::written:
            rows[*found] = edit.columns;
            gone[*found] = false;
            break;
        case Kind::changed:
            takePresent(rows[*found], edit.columns);
            break;
        }
    }
    // Closed up in place: a second list of thousands of rows is not made.
    qsizetype kept = 0;
    // With rows A, B, C and B gone, C moves to index 1 and the list shrinks to 2.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (gone.at(i))
            continue;
        if (kept != i)
            rows[kept] = std::move(rows[i]);
        ++kept;
    }
    rows.resize(kept);
    return rows;
}

void ConversationEditLog::changed(const QString& id, const DbConversationsCompanion& changes)
{
    DbConversationsCompanion columns = changes;
    // takePresent skips absent columns, so the fetched row keeps its own id and updated_at, and no
    // draft enters the list write.
    columns.id = Value<QString>::absent();
    columns.draft = Value<QString>::absent();
    columns.updatedAt = Value<qint64>::absent();
    record({0, id, Kind::changed, std::move(columns)});
}

void ConversationEditLog::written(const DbConversationsCompanion& row)
{
    DbConversationsCompanion columns = row;
    // The list write keeps the stored draft.
    columns.draft = Value<QString>::absent();
    record({0, row.id.get(), Kind::written, std::move(columns)});
}

void ConversationEditLog::deleted(const QString& id)
{
    record({0, id, Kind::deleted, {}});
}

void ConversationEditLog::record(Edit edit)
{
    const std::lock_guard lock(mutex_);
    if (open_.empty())
        return;
    // Numbered under the lock, replacing the 0 the callers pass, so edits_ stays in ascending
    // order.
    edit.seq = ++seq_;
    edits_.append(std::move(edit));
}

void ConversationEditLog::end(quint64 since)
{
    const std::lock_guard lock(mutex_);
    // Erased by iterator: erasing by value would also end the other fetches with this start.
    if (const auto it = open_.find(since); it != open_.end())
        open_.erase(it);
    // What no open fetch can be overtaken by any more goes.
    const quint64 keepAfter = open_.empty() ? seq_ : *open_.begin();
    // With starts 3 and 5 open, ending 3 drops the edits up to 5 and keeps those from 6 on.
    edits_.removeIf([keepAfter](const Edit& edit) { return edit.seq <= keepAfter; });
}

} // namespace tessaro
