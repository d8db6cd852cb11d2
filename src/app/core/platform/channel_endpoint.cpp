#include "core/platform/channel_endpoint.h"

#include "core/platform/channel_value.h"
#include "core/util/resume_later.h"
#include "core/util/scheduler.h"

#include <QCoreApplication>
#include <QPointer>

namespace tessaro {
namespace detail {

bool ChannelCall::succeed(QVariant value)
{
    if (done)
        return false;
    reply = std::move(value);
    finish();
    return true;
}

bool ChannelCall::fail(const WindowChannelError& failure)
{
    if (done)
        return false;
    error = failure;
    finish();
    return true;
}

void ChannelCall::finish()
{
    done = true;
    // The caller goes on in an event of its own, never inside the receiver's
    // handler, a time-out or a window's teardown.
    if (auto h = std::exchange(waiter, nullptr))
        resumeLater({h});
}

} // namespace detail

namespace {

QCoro::Task<> runHandler(QPointer<ChannelEndpoint> endpoint, ChannelHandler handler,
                         std::shared_ptr<detail::ChannelCall> call, std::function<void()> done)
{
    // handler is a parameter so that the closure behind it (and the captures a
    // coroutine lambda reads) lives until the handler's task ends.
    try {
        QCoro::Task<QVariant> task = handler(call->method, call->args);
        const QVariant reply = co_await std::move(task);
        call->succeed(copyChannelValue(reply));
    } catch (const WindowChannelError& e) {
        call->fail(e);
    } catch (const std::exception& e) {
        call->fail(
            WindowChannelError(WindowChannelError::Code::Failed, QString::fromUtf8(e.what())));
    } catch (...) {
        call->fail(
            WindowChannelError(WindowChannelError::Code::Failed, QStringLiteral("未知异常")));
    }
    if (endpoint)
        done();
}

} // namespace

ChannelEndpoint::ChannelEndpoint(QString owner, QObject* parent)
    : QObject(parent), owner_(std::move(owner))
{}

ChannelEndpoint::~ChannelEndpoint()
{
    shutDown();
}

void ChannelEndpoint::setHandler(const QString& channel, ChannelHandler handler)
{
    if (handler)
        handlers_.insert(channel, std::move(handler));
    else
        handlers_.remove(channel);
}

void ChannelEndpoint::removeHandler(const QString& channel)
{
    handlers_.remove(channel);
}

bool ChannelEndpoint::hasHandler(const QString& channel) const
{
    return handlers_.contains(channel);
}

QCoro::Task<QVariant> ChannelEndpoint::call(const QString& channel, const QString& method,
                                            const QVariant& args, Scheduler* scheduler,
                                            qint64 timeoutMs)
{
    auto state = std::make_shared<detail::ChannelCall>();
    state->channel = channel;
    state->method = method;
    if (shutDown_)
        throw unregistered(channel);
    state->args = copyChannelValue(args);

    pending_.push_back(state);
    QMetaObject::invokeMethod(
        this, [this, state] { deliver(state); }, Qt::QueuedConnection);
    if (scheduler && timeoutMs > 0) {
        // Not cancelled on a reply: the caller's scheduler may be gone by
        // then (its window closed), and a settled call ignores the time-out.
        scheduler->schedule(timeoutMs, [state, timeoutMs] {
            state->fail(WindowChannelError(WindowChannelError::Code::Timeout,
                                           QStringLiteral("%1 %2 等了 %3 ms 没有回音")
                                               .arg(state->channel, state->method)
                                               .arg(timeoutMs)));
        });
    }
    // From here on only the shared state is touched: this endpoint may end
    // while the caller waits.
    detail::ChannelCallAwaiter awaiter{std::move(state)};
    co_return co_await awaiter;
}

void ChannelEndpoint::deliver(const std::shared_ptr<detail::ChannelCall>& call)
{
    if (call->done) {
        forget(call);
        return;
    }
    const auto it = handlers_.constFind(call->channel);
    if (it == handlers_.cend()) {
        call->fail(WindowChannelError(WindowChannelError::Code::NoHandler,
                                      owner_ + QStringLiteral(" 没有接 ") + call->channel +
                                          QStringLiteral(" 的处理者")));
        forget(call);
        return;
    }
    runHandler(QPointer<ChannelEndpoint>(this), it.value(), call, [this, call] { forget(call); });
}

void ChannelEndpoint::forget(const std::shared_ptr<detail::ChannelCall>& call)
{
    std::erase(pending_, call);
}

void ChannelEndpoint::shutDown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    handlers_.clear();
    for (const auto& call : std::exchange(pending_, {}))
        call->fail(unregistered(call->channel));
}

WindowChannelError ChannelEndpoint::unregistered(const QString& channel) const
{
    return {WindowChannelError::Code::ChannelUnregistered,
            owner_ + QStringLiteral(" 已经关闭，") + channel + QStringLiteral(" 不再应答")};
}

} // namespace tessaro
