#pragma once

#include "data/db/db_conversations_companion.h"

#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <set>

namespace tessaro {

// The conversation rows changed in the store while a server list was on its
// way. A list read before such a change carries the row as it was, so
// writing it as it came would undo the change (a pin shown unpinned again,
// a deleted conversation back). One log per database file, so a change made
// in any window counts; every window's list write reads it.
//
// Changes are only kept while a fetch is open, and only as long as a fetch
// that began before them is.
class ConversationEditLog {
public:
    // An open fetch of the server's list; the changes after its start win
    // over the rows it brings. Ends when the handle goes.
    class Fetch {
    public:
        Fetch() = default;
        Fetch(Fetch&& other) noexcept;
        Fetch& operator=(Fetch&& other) noexcept;
        Fetch(const Fetch&) = delete;
        Fetch& operator=(const Fetch&) = delete;
        ~Fetch();

        // The fetch's rows, ready to write: the columns changed since the
        // start as they were changed, a row deleted since left out, a row
        // written whole since (a conversation begun) as it was written.
        [[nodiscard]] QList<DbConversationsCompanion>
        overlay(QList<DbConversationsCompanion> rows) const;

    private:
        friend class ConversationEditLog;
        Fetch(std::shared_ptr<ConversationEditLog> log, quint64 since)
            : log_(std::move(log)), since_(since)
        {}
        std::shared_ptr<ConversationEditLog> log_;
        quint64 since_ = 0;
    };

    [[nodiscard]] static Fetch begin(const std::shared_ptr<ConversationEditLog>& log);

    // Called as the change is handed to the store, so that its order among
    // the list writes is the store's order.
    void changed(const QString& id, const DbConversationsCompanion& changes);
    void written(const DbConversationsCompanion& row);
    void deleted(const QString& id);

private:
    enum class Kind { changed, written, deleted };
    struct Edit {
        quint64 seq = 0;
        QString id;
        Kind kind = Kind::changed;
        DbConversationsCompanion columns;
    };
    void record(Edit edit);
    void end(quint64 since);

    mutable std::mutex mutex_;
    quint64 seq_ = 0;
    std::multiset<quint64> open_;
    QList<Edit> edits_;
};

} // namespace tessaro
