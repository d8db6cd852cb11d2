#pragma once

#include "data/db/reply_mailbox.h"
#include "data/db/sql_row.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace tessaro {

class SqlWorker;

// Receives a watched query's results on the thread that started the watch.
class SqlWatchReceiver : public QObject {
    Q_OBJECT
public:
    SqlWatchReceiver();
    ~SqlWatchReceiver() override;

    [[nodiscard]] const std::shared_ptr<const void>& latest() const { return latest_; }
    void setHook(std::function<void()> hook) { hook_ = std::move(hook); }

    void accept(std::shared_ptr<const void> result);
    void reject(const QString& message);

signals:
    // A new result is in latest(): the first one, then each one that differs.
    void delivered();
    // The query failed; the last good result stays. The text is the error's
    // own (a database error's words without its statement).
    void failed(const QString& message);

private:
    std::shared_ptr<const void> latest_;
    std::function<void()> hook_;
};

namespace detail {

// The untyped part of a watch: its registration on the worker and its
// receiver. Ending it stops deliveries at once and removes the watch.
class WatchLink {
public:
    WatchLink(std::shared_ptr<SqlWorker> worker, std::unique_ptr<SqlWatchReceiver> receiver,
              std::shared_ptr<ReplyMailbox> mailbox);
    ~WatchLink();
    WatchLink(const WatchLink&) = delete;
    WatchLink& operator=(const WatchLink&) = delete;

    void setId(quint64 id) { id_ = id; }
    [[nodiscard]] SqlWatchReceiver* receiver() const { return receiver_.get(); }
    void rerun() const;

private:
    std::shared_ptr<SqlWorker> worker_;
    std::unique_ptr<SqlWatchReceiver> receiver_;
    std::shared_ptr<ReplyMailbox> mailbox_;
    quint64 id_ = 0;
};

} // namespace detail

// A watched query: the whole result, mapped to T on the worker, delivered on
// the starting thread first once and then after every committed write to one
// of its tables that changed the result. Destroying (or cancelling) the
// handle stops it; it keeps the database's worker alive while it runs.
template <typename T> class SqlWatch {
public:
    SqlWatch() = default;
    explicit SqlWatch(std::unique_ptr<detail::WatchLink> link) : link_(std::move(link)) {}

    [[nodiscard]] bool isActive() const { return link_ != nullptr; }
    // The latest result, or null before the first one.
    [[nodiscard]] const T* latest() const
    {
        return link_ ? static_cast<const T*>(link_->receiver()->latest().get()) : nullptr;
    }
    // Called with each delivered result (on the starting thread).
    void onChange(std::function<void(const T&)> fn)
    {
        if (!link_)
            return;
        SqlWatchReceiver* receiver = link_->receiver();
        receiver->setHook([receiver, fn = std::move(fn)] {
            fn(*static_cast<const T*>(receiver->latest().get()));
        });
    }
    // Emits delivered() and failed(); null once cancelled.
    [[nodiscard]] SqlWatchReceiver* notifier() const { return link_ ? link_->receiver() : nullptr; }
    void cancel() { link_.reset(); }
    // Runs the watch again on the worker after the calls made before it; a
    // follower (SqlDatabase::follow) delivers what its step returns then.
    void rerun() const
    {
        if (link_)
            link_->rerun();
    }

private:
    std::unique_ptr<detail::WatchLink> link_;
};

} // namespace tessaro
