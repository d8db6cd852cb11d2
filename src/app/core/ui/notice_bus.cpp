/*
 * Queues notices and hands them to listeners on a later turn of the event loop. post() stores each
 * notice with the ids listening at that moment and queues a deliver() call, which takes the whole
 * batch and looks each id up again, so a listener removed in between is passed over. Listeners may
 * post, unlisten or destroy the bus while they run.
 */
#include "core/ui/notice_bus.h"
#include "core/platform/window_container.h"

#include "core/util/log.h"

#include <QMetaObject>
#include <algorithm>
#include <exception>

namespace tessaro {

NoticeBus::NoticeBus(QObject* parent) : QObject(parent) {}

NoticeBus::~NoticeBus() = default;

void NoticeBus::toast(const QString& message)
{
    post(ToastNotice{message, std::nullopt, {}});
}

void NoticeBus::toastWithAction(const QString& message, const QString& actionLabel,
                                std::function<void()> action)
{
    post(ToastNotice{message, actionLabel, std::move(action)});
}

void NoticeBus::requireRelogin(const QString& message, quint64 sessionGeneration)
{
    post(ReloginNotice{message, sessionGeneration});
}

void NoticeBus::post(AppNotice notice)
{
    dropDeadListeners();
    if (listeners_.empty())
        return;
    Pending pending{std::move(notice), {}};
    pending.recipients.reserve(listeners_.size());
    for (const auto& entry : listeners_)
        pending.recipients.push_back(entry.id);
    pending_.push_back(std::move(pending));
    // One queued call serves the whole batch: three posts in a row lead to a single deliver().
    if (!deliveryQueued_) {
        deliveryQueued_ = true;
        QMetaObject::invokeMethod(this, &NoticeBus::deliver, Qt::QueuedConnection);
    }
}

NoticeBus::ListenerId NoticeBus::listen(const QObject* context, Listener listener)
{
    const ListenerId id = nextId_++;
    // The second field records whether a context was given, since a null pointer alone cannot tell
    // a listener without one from a listener whose context has died.
    listeners_.push_back(
        {id, context != nullptr, context, std::make_shared<Listener>(std::move(listener))});
    if (context)
        connect(context, &QObject::destroyed, this, [this, id] { unlisten(id); });
    return id;
}

void NoticeBus::unlisten(ListenerId id)
{
    // An id that is already gone matches nothing, so a repeated call is harmless.
    std::erase_if(listeners_, [id](const Entry& entry) { return entry.id == id; });
}

int NoticeBus::listenerCount() const
{
    // Entries with a dead context are skipped rather than erased, as this method is const.
    return int(std::count_if(listeners_.begin(), listeners_.end(), [](const Entry& entry) {
        return !entry.bound || !entry.context.isNull();
    }));
}

void NoticeBus::dropDeadListeners()
{
    std::erase_if(listeners_,
                  [](const Entry& entry) { return entry.bound && entry.context.isNull(); });
}

void NoticeBus::deliver()
{
    // Cleared before any listener runs, so a notice posted by one queues a fresh call.
    deliveryQueued_ = false;
    // Notices posted by a listener while this batch runs wait for the next turn.
    auto batch = std::exchange(pending_, {});
    // A listener may destroy the bus; the batch is local, so the loop can test this pointer before
    // touching a member again.
    QPointer<NoticeBus> self(this);
    for (const auto& pending : batch) {
        for (const ListenerId id : pending.recipients) {
            if (!self)
                return;
            dropDeadListeners();
            // Searched anew for each id, because the previous listener may have changed the
            // vector.
            const auto it = std::find_if(listeners_.begin(), listeners_.end(),
                                         [id](const Entry& entry) { return entry.id == id; });
            if (it == listeners_.end())
                continue;
            // Held by a copy, so a listener may unlisten itself while it runs.
            const std::shared_ptr<Listener> listener = it->listener;
            // An exception leaving the loop would lose the rest of the batch, which has already
            // been taken out of pending_.
            try {
                (*listener)(pending.notice);
            } catch (const std::exception& e) {
                logEvent(logtag::notice,
                         QStringLiteral("处理通知失败：") + QString::fromUtf8(e.what()));
            } catch (...) {
                logEvent(logtag::notice, QStringLiteral("处理通知失败"));
            }
        }
    }
}

const Provider<NoticeBus> noticeBusProvider{
    QStringLiteral("noticeBus"), [](WindowContainer&) { return std::make_unique<NoticeBus>(); }};

} // namespace tessaro
