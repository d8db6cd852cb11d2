#pragma once

#include "core/platform/window_channel_error.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessaro {

class Scheduler;

// Answers one call: the method name and its (already copied) argument give
// the reply, or throw (WindowChannelError::notImplemented for an unknown
// method; any other exception reaches the caller as Failed).
using ChannelHandler =
    std::function<QCoro::Task<QVariant>(const QString& method, const QVariant& args)>;

namespace detail {

// One call in flight, shared by the caller's awaiter, the delivery, the
// time-out and the receiving endpoint; whichever settles it first wins.
struct ChannelCall {
    QString channel;
    QString method;
    QVariant args;
    QVariant reply;
    std::optional<WindowChannelError> error;
    bool done = false;
    std::coroutine_handle<> waiter;

    bool succeed(QVariant value);
    bool fail(const WindowChannelError& failure);

private:
    void finish();
};

// A small handle, since QCoro may copy an awaiter.
struct ChannelCallAwaiter {
    std::shared_ptr<ChannelCall> call;

    bool await_ready() const noexcept { return call->done; }
    void await_suspend(std::coroutine_handle<> h) { call->waiter = h; }
    QVariant await_resume() const
    {
        if (call->error)
            throw *call->error;
        return call->reply;
    }
};

} // namespace detail

// The receiving side of named channels: a window's inter-window channels, its
// native side, or its engine's answers to the native side. A call is always
// delivered on a later turn of the event loop (never inside call()), its
// argument and reply are copied (copyChannelValue), and the caller is resumed
// on a later turn too. After shutDown(), and for every call still pending at
// that moment, the caller gets ChannelUnregistered.
class ChannelEndpoint : public QObject {
    Q_OBJECT
public:
    // owner names the receiver in error messages ("窗口 3").
    explicit ChannelEndpoint(QString owner, QObject* parent = nullptr);
    ~ChannelEndpoint() override;

    // Replaces any earlier handler of the channel; calls already running keep
    // the handler they started with.
    void setHandler(const QString& channel, ChannelHandler handler);
    void removeHandler(const QString& channel);
    [[nodiscard]] bool hasHandler(const QString& channel) const;

    // Calls method on channel. With a scheduler and a positive limit, a call
    // still unanswered after timeoutMs of that scheduler's time fails with
    // Timeout; a late reply is dropped.
    QCoro::Task<QVariant> call(const QString& channel, const QString& method,
                               const QVariant& args = {}, Scheduler* scheduler = nullptr,
                               qint64 timeoutMs = 0);

    void shutDown();
    [[nodiscard]] bool isShutDown() const { return shutDown_; }

private:
    void deliver(const std::shared_ptr<detail::ChannelCall>& call);
    void forget(const std::shared_ptr<detail::ChannelCall>& call);
    [[nodiscard]] WindowChannelError unregistered(const QString& channel) const;

    QString owner_;
    bool shutDown_ = false;
    QHash<QString, ChannelHandler> handlers_;
    std::vector<std::shared_ptr<detail::ChannelCall>> pending_;
};

} // namespace tessaro
