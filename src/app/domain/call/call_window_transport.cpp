/*
 * Runs one call's window from the main window: opens it, sends it media commands and state, and
 * closes it. plan stores the target and starts opening early; each media command goes through
 * ensureOpen first, so it also works when that early attempt failed. target_, window_ and
 * answered_ carry the state between methods: whom the call is with, which window is open, and
 * whether that window has ever answered a media command. Errors are sorted into unreachable,
 * refused and lost, and closeWindow clears the target and window so that later commands find the
 * call over.
 */
#include "domain/call/call_window_transport.h"

#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_service.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/platform/window_channel_error.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/scheduler.h"
#include "core/util/spawn.h"

#include <algorithm>
#include <stdexcept>

namespace tessaro {
namespace {

constexpr QStringView kCallWindowTransportTag = u"[通话窗口]";

QString channel()
{
    return kCallWindowChannel.toString();
}

} // namespace

// peerId becomes the window's id and the kind is fixed to Call. The ICE servers travel along, so
// the result must be handled as secret, as create does.
DesktopWindowArgs CallWindowSpec::toArgs() const
{
    DesktopWindowArgs args;
    args.kind = DesktopWindowKind::Call;
    args.id = peerId;
    args.title = peerName;
    args.avatar = peerAvatar;
    args.video = video;
    args.caller = caller;
    args.ice = iceServers;
    return args;
}

// toString reads method_ and error_ while text_ is being initialised, so both must be declared
// before text_ in the class: members are initialised in declaration order, not in the order
// written here.
CallWindowCommandFailed::CallWindowCommandFailed(QString method, QString error)
    : method_(std::move(method)), error_(std::move(error)), text_(toString().toUtf8())
{}

QString CallWindowCommandFailed::toString() const
{
    return QStringLiteral("CallWindowCommandFailed(") + method_ + QStringLiteral(": ") + error_ +
           u')';
}

CallWindowLost::CallWindowLost(QString method)
    : method_(std::move(method)), text_(toString().toUtf8())
{}

QString CallWindowLost::toString() const
{
    return QStringLiteral("CallWindowLost(") + method_ + u')';
}

// True means the command got no usable answer from a window; invokeMedia then retries or gives up,
// while false makes it fail at once with CallWindowCommandFailed. The error must not be null,
// since it is rethrown to find its type.
bool isCallWindowUnreachable(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CallWindowLost&) {
        return true;
    } catch (const CallWindowCommandFailed&) {
        return false;
    } catch (const CallMediaException&) {
        return true;
    } catch (const TimeoutError&) {
        return true;
    } catch (const WindowChannelError& e) {
        switch (e.code()) {
        case WindowChannelError::Code::NotImplemented:
        case WindowChannelError::Code::NoHandler:
        case WindowChannelError::Code::ChannelUnregistered:
        case WindowChannelError::Code::Timeout:
            return true;
        // The channel did deliver these, so a retry would only repeat the same refusal.
        case WindowChannelError::Code::Failed:
        case WindowChannelError::Code::InvalidValue:
            return false;
        }
        return false;
    } catch (...) {
        return false;
    }
}

QString callWindowErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CallMediaException& e) {
        return e.toString();
    } catch (const CallWindowCommandFailed& e) {
        return e.toString();
    } catch (const CallWindowLost& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

namespace {

// A timeout can arrive as a TimeoutError or as a channel error with code Timeout; both count.
// invokeMedia uses this to tell a slow window from one that may be closed.
bool isTimeout(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError&) {
        return true;
    } catch (const WindowChannelError& e) {
        return e.code() == WindowChannelError::Code::Timeout;
    } catch (...) {
        return false;
    }
}

} // namespace

MultiWindowCallWindowTransport::MultiWindowCallWindowTransport(MultiWindowPort& port, Clock& clock,
                                                               Scheduler& scheduler,
                                                               QObject* parent)
    : QObject(parent), port_(port), clock_(clock), scheduler_(scheduler)
{}

// port_ refers to the object held by ownedPort_, so ownedPort_ must be declared first in the class
// and port must not be null.
MultiWindowCallWindowTransport::MultiWindowCallWindowTransport(
    std::unique_ptr<MultiWindowPort> port, Clock& clock, Scheduler& scheduler, QObject* parent)
    : QObject(parent), ownedPort_(std::move(port)), port_(*ownedPort_), clock_(clock),
      scheduler_(scheduler)
{}

MultiWindowCallWindowTransport::~MultiWindowCallWindowTransport() = default;

const Provider<bool> callWindowEnabledProvider{
    QStringLiteral("callWindowEnabled"),
    [](WindowContainer& c) { return std::make_unique<bool>(!c.read(runsUnderTestsProvider)); }};

// Reading this in a container without a window or hub throws. The transport owns the port made
// here, but the hub, clock and scheduler are only referenced and must outlive it.
const Provider<MultiWindowCallWindowTransport> callWindowTransportProvider{
    QStringLiteral("callWindowTransport"), [](WindowContainer& c) {
        WindowContext* window = c.context();
        if (!window || !window->hub())
            throw std::logic_error("the call window transport needs a window of the hub");
        Scheduler& scheduler = c.read(schedulerProvider);
        return std::make_unique<MultiWindowCallWindowTransport>(
            std::make_unique<HubMultiWindowPort>(*window->hub(), scheduler), c.read(clockProvider),
            scheduler);
    }};

// Returns at once; the opening runs in a spawned task. If a window is already open, only the
// stored target changes and ensureOpen hands back the existing window.
void MultiWindowCallWindowTransport::plan(CallWindowSpec spec)
{
    target_ = std::move(spec);
    // The lambda takes self as a parameter instead of capturing it: parameters are kept in the
    // coroutine's frame, while captures would die with the lambda when plan returns.
    const auto open = [](MultiWindowCallWindowTransport* self) -> QCoro::Task<> {
        OwnerGuard guard(self);
        try {
            co_await guard(self->ensureOpen());
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            logEvent(kCallWindowTransportTag, QStringLiteral("提前开窗失败（第一枪媒体指令会再试一次）：") +
                               callWindowErrorText(std::current_exception()));
        }
    };
    spawn(open(this), kCallWindowTransportTag.toString());
}

// Never opens a window: without one the state is dropped. A failed push is logged and not retried.
void MultiWindowCallWindowTransport::pushState(QVariantMap state)
{
    if (!window_)
        return;
    const auto push = [](MultiWindowCallWindowTransport* self, int id,
                         QVariantMap state) -> QCoro::Task<> {
        OwnerGuard guard(self);
        try {
            co_await guard(self->port_.invoke(id, channel(), QStringLiteral("state"), state,
                                              kStateMs));
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            logEvent(kCallWindowTransportTag, QStringLiteral("推状态没推过去（忽略）：") +
                               callWindowErrorText(std::current_exception()));
        }
    };
    spawn(push(this, *window_, std::move(state)), kCallWindowTransportTag.toString());
}

int MultiWindowCallWindowTransport::create()
{
    if (!target_)
        throw CallMediaException(QStringLiteral("还没有通话窗口的目标（对端信息没到）"));
    // A new window has proved nothing yet. Until its first reply, invokeMedia treats a missing
    // handler as a window still starting, not as a lost one.
    answered_ = false;
    // The descriptor carries the ICE list with its credentials: it stays in
    // this process and is never logged.
    const int id = port_.create(target_->toArgs().encode());
    // window_ stays empty here, so the next ensureOpen tries again.
    if (id < 0) {
        throw WindowChannelError(WindowChannelError::Code::ChannelUnregistered,
                                 QStringLiteral("通话窗没开起来"));
    }
    window_ = id;
    logEvent(kCallWindowTransportTag, QStringLiteral("开了通话窗：") + target_->peerName + QStringLiteral("（视频=") +
                       (target_->video ? QStringLiteral("true") : QStringLiteral("false")) +
                       QStringLiteral("）"));
    return id;
}

QCoro::Task<int> MultiWindowCallWindowTransport::ensureOpen()
{
    // closeWindow clears target_ but leaves answered_ set. No target with answered_ true therefore
    // means the call is over and fails at once; with answered_ false the target may still be
    // coming, so plan gets up to kTargetWaitMs to deliver it.
    if (!target_) {
        if (answered_)
            throw CallMediaException(QStringLiteral("这通电话已经结束了（窗口目标已清空）"));
        const qint64 until = clock_.monotonicMs() + kTargetWaitMs;
        while (!target_ && clock_.monotonicMs() < until)
            co_await sleep(scheduler_, kTargetPollMs);
        if (!target_)
            throw CallMediaException(QStringLiteral("还没有通话窗口的目标（对端信息没到）"));
    }
    // Nothing suspends between this check and create setting window_, so the task from plan and a
    // media command waiting at the same time cannot open two windows.
    if (window_)
        co_return *window_;
    co_return create();
}

QCoro::Task<QVariant> MultiWindowCallWindowTransport::invokeMedia(QString method, QVariantMap args)
{
    OwnerGuard guard(this);
    co_await guard(ensureOpen());
    // Counted from after the window is open, so waiting for the target does not use it up. It is
    // checked only after a failed attempt: at least one attempt is made, and the last may end past
    // the deadline.
    const qint64 deadline = clock_.monotonicMs() + kDeadlineMs;
    const QVariantMap message{{QStringLiteral("method"), method},
                              {QStringLiteral("args"), args}};
    for (;;) {
        // Kept outside the try because a catch block may not co_await, and the handling below
        // needs to ping and sleep.
        std::exception_ptr error;
        try {
            // Checked on each round, as closeWindow or a failed ping may have cleared window_
            // during a suspension. The throw lands in the catch below and counts as unreachable.
            if (!window_) {
                throw WindowChannelError(WindowChannelError::Code::ChannelUnregistered,
                                         QStringLiteral("通话窗已经关了"));
            }
            QVariant reply = co_await guard(
                port_.invoke(*window_, channel(), QStringLiteral("media"), message, kAttemptMs));
            answered_ = true;
            co_return reply;
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            error = std::current_exception();
        }
        if (!isCallWindowUnreachable(error))
            throw CallWindowCommandFailed(method, callWindowErrorText(error));
        bool lost = false;
        // Example: NoHandler before the first reply is just retried. After a reply, the same error
        // triggers a ping: if it succeeds the command is retried, if it fails the call ends in
        // CallWindowLost. A timeout never triggers the ping and is retried until the deadline.
        if (answered_ && !isTimeout(error))
            lost = !co_await guard(alive());
        if (lost) {
            logEvent(kCallWindowTransportTag, QStringLiteral("媒体指令 ") + method +
                               QStringLiteral("：那颗窗已经被关掉了（✕）"));
            throw CallWindowLost(method);
        }
        if (clock_.monotonicMs() >= deadline) {
            const QString text = callWindowErrorText(error);
            logEvent(kCallWindowTransportTag, QStringLiteral("媒体指令 ") + method + QStringLiteral(" 一直没送到：") +
                               text);
            throw CallMediaException(QStringLiteral("通话窗口没有应答（") + method +
                                         QStringLiteral("）"),
                                     text);
        }
        co_await sleep(scheduler_, kRetryMs);
        // The sleep is not wrapped in the guard, so the owner is checked before the loop touches
        // members again.
        guard.check();
    }
}

// A failed ping forgets window_ but keeps target_, so a later ensureOpen would create a new
// window.
QCoro::Task<bool> MultiWindowCallWindowTransport::alive()
{
    if (!window_)
        co_return false;
    OwnerGuard guard(this);
    try {
        co_await guard(port_.invoke(*window_, channel(), QStringLiteral("ping"), QVariantMap(),
                                    kPingMs));
        co_return true;
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logEvent(kCallWindowTransportTag, QStringLiteral("那颗窗叫不出来了，当作已经关掉：") +
                           callWindowErrorText(std::current_exception()));
    }
    window_.reset();
    co_return false;
}

// gone runs on each path that completes, even when the window is still open after the wait, but
// not when this object is destroyed meanwhile.
QCoro::Task<> MultiWindowCallWindowTransport::closeWindow(std::function<QCoro::Task<>()> beforeBye,
                                                          std::function<void()> gone)
{
    // The id is kept locally and the members are cleared before the first suspension, so no state
    // push or media command can use the window while it is closing.
    const std::optional<int> window = window_;
    window_.reset();
    target_.reset();
    if (!window) {
        if (gone)
            gone();
        co_return;
    }
    OwnerGuard guard(this);
    if (beforeBye) {
        // Whatever became of the wait (its owner may have gone), the window
        // is told: nothing else would close it.
        try {
            co_await beforeBye();
        } catch (...) {
        }
        // beforeBye was awaited outside the guard so that its failure could be swallowed; this
        // object's own lifetime must still be confirmed before port_ is used.
        guard.check();
    }
    // A window that closed itself meanwhile (its user closed it and it
    // stopped waiting) is not told: there is nobody to tell.
    if (!listed(*window)) {
        if (gone)
            gone();
        co_return;
    }
    try {
        co_await guard(port_.invoke(*window, channel(), QStringLiteral("bye"), QVariantMap(), kByeMs));
    } catch (const OwnerGone&) {
        throw;
    } catch (const WindowChannelError& e) {
        // Closed while the bye was on its way: it went as the bye asks.
        if (e.code() != WindowChannelError::Code::ChannelUnregistered)
            logEvent(kCallWindowTransportTag, QStringLiteral("说再见没送到（忽略）：") +
                               callWindowErrorText(std::current_exception()));
    } catch (...) {
        logEvent(kCallWindowTransportTag, QStringLiteral("说再见没送到（忽略）：") +
                           callWindowErrorText(std::current_exception()));
    }
    if (!gone)
        co_return;
    // The window answers the bye before it closes its media and itself.
    co_await guard(waitUntilGone(*window));
    gone();
}

bool MultiWindowCallWindowTransport::listed(int window)
{
    const QList<WindowInfo> open = port_.list();
    return std::any_of(open.cbegin(), open.cend(),
                       [&](const WindowInfo& w) { return w.id == window; });
}

// Polls the port's window list and gives up after kGoneWaitMs without throwing, so the caller goes
// on either way.
QCoro::Task<> MultiWindowCallWindowTransport::waitUntilGone(int window)
{
    const qint64 until = clock_.monotonicMs() + kGoneWaitMs;
    while (listed(window) && clock_.monotonicMs() < until)
        co_await sleep(scheduler_, kTargetPollMs);
    if (listed(window))
        logEvent(kCallWindowTransportTag, QStringLiteral("说了再见，通话窗还没关（不再等它）"));
}

} // namespace tessaro
