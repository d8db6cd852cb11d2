#pragma once

#include "core/platform/provider.h"

#include "core/ui/app_notice.h"

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <vector>

namespace tessaro {

// One window's broadcast channel of notices. Posting never calls a listener
// inline: notices are delivered on a later turn of the event loop, in the
// order they were posted, to the listeners that were listening when each was
// posted. A notice posted while nobody listens is lost.
class NoticeBus final : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const AppNotice&)>;
    using ListenerId = quint64;

    explicit NoticeBus(QObject* parent = nullptr);
    ~NoticeBus() override;

    void toast(const QString& message);
    void toastWithAction(const QString& message, const QString& actionLabel,
                         std::function<void()> action);
    void requireRelogin(const QString& message, quint64 sessionGeneration);
    void post(AppNotice notice);

    // Receives every notice posted from now on until unlisten, or until
    // context (when given) is destroyed. A listener that throws is logged
    // and the others still get the notice.
    ListenerId listen(const QObject* context, Listener listener);
    void unlisten(ListenerId id);
    [[nodiscard]] int listenerCount() const;

private:
    struct Entry {
        ListenerId id = 0;
        bool bound = false;
        QPointer<const QObject> context;
        std::shared_ptr<Listener> listener;
    };
    struct Pending {
        AppNotice notice;
        std::vector<ListenerId> recipients;
    };

    void deliver();
    void dropDeadListeners();

    ListenerId nextId_ = 1;
    std::vector<Entry> listeners_;
    std::deque<Pending> pending_;
    bool deliveryQueued_ = false;
};

extern const Provider<NoticeBus> noticeBusProvider;

} // namespace tessaro
