/*
 * Sends a child window's actions to its native side and takes the native close request back. Most
 * actions go through guarded, which logs channel errors so that callers can await them without
 * handling failure; setPip reports its outcome as a bool instead. For closing, onCloseRequested
 * stores the handler, registers answerNative on the same channel and then sends guardClose. All of
 * this depends on context_, and without it an action counts as failed.
 */
#include "core/platform/desktop_window_native.h"

#include "core/platform/native_window_side.h"
#include "core/platform/window_channel_error.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/util/log.h"
#include "core/util/spawn.h"

namespace tessaro {
namespace {

QString nativeErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

WindowChannelError noWindow()
{
    return {WindowChannelError::Code::NoHandler, QStringLiteral("这个引擎不属于任何窗口")};
}

} // namespace

DesktopWindowNative::DesktopWindowNative(WindowContext* context, QObject* parent)
    : QObject(parent), context_(context)
{
}

// Method and arguments are taken by value so that they outlive the suspension. Only
// WindowChannelError is absorbed; any other exception reaches the awaiting caller.
QCoro::Task<> DesktopWindowNative::guarded(QString method, QVariant args)
{
    try {
        // Thrown inside the try so that a missing window is logged like a native failure.
        if (!context_)
            throw noWindow();
        QCoro::Task<QVariant> call =
            context_->invokeNative(nativechannel::childWindow.toString(), method, args);
        co_await std::move(call);
    } catch (const WindowChannelError& e) {
        // A window that closed meanwhile has nothing left to report.
        if (e.code() != WindowChannelError::Code::ChannelUnregistered)
            logEvent(logtag::window, QStringLiteral("native 动作失败（忽略）：") + nativeErrorText(e));
    }
}

QCoro::Task<> DesktopWindowNative::show()
{
    return guarded(QStringLiteral("show"), {});
}

QCoro::Task<> DesktopWindowNative::center()
{
    return guarded(QStringLiteral("center"), {});
}

QCoro::Task<> DesktopWindowNative::setSize(double width, double height)
{
    return guarded(QStringLiteral("setSize"),
                   QVariantMap{{QStringLiteral("w"), width}, {QStringLiteral("h"), height}});
}

QCoro::Task<> DesktopWindowNative::setTitle(QString title)
{
    return guarded(QStringLiteral("setTitle"), title);
}

QCoro::Task<> DesktopWindowNative::close()
{
    return guarded(QStringLiteral("close"), {});
}

QCoro::Task<> DesktopWindowNative::dragBegin()
{
    return guarded(QStringLiteral("dragBegin"), {});
}

QCoro::Task<> DesktopWindowNative::dragUpdate()
{
    return guarded(QStringLiteral("dragUpdate"), {});
}

QCoro::Task<> DesktopWindowNative::dragEnd()
{
    return guarded(QStringLiteral("dragEnd"), {});
}

QCoro::Task<bool> DesktopWindowNative::setPip(bool on, double width, double height)
{
    try {
        if (!context_)
            throw noWindow();
        QCoro::Task<QVariant> call = context_->invokeNative(
            nativechannel::childWindow.toString(), QStringLiteral("setPip"),
            QVariantMap{{QStringLiteral("on"), on},
                        {QStringLiteral("w"), width},
                        {QStringLiteral("h"), height}});
        const QVariant answer = co_await std::move(call);
        // Only a real bool counts as success: an answer of 1 or "true", which QVariant could
        // convert, still gives false.
        co_return answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (const WindowChannelError& e) {
        logEvent(logtag::window, QStringLiteral("画中画没做成（保持原样）：") + nativeErrorText(e));
    }
    co_return false;
}

void DesktopWindowNative::onCloseRequested(std::function<void()> handler)
{
    closeHandler_ = std::move(handler);
    if (!context_)
        return;
    // The context keeps the lambda and may outlive this object, so the pointer is tested on each
    // call; once it is null the answer is "not implemented".
    QPointer<DesktopWindowNative> self(this);
    context_->setNativeCallHandler(
        nativechannel::childWindow.toString(),
        [self](const QString& method, const QVariant& args) -> QCoro::Task<QVariant> {
            if (!self)
                throw WindowChannelError::notImplemented(
                    QStringLiteral("这扇窗没接 ✕；原生那边会照老路直接销毁"));
            co_return co_await self->answerNative(method, args);
        });
    // Sent after the handler is registered, so a close request that follows the declaration finds
    // someone to answer it. If the declaration fails, the handler stays registered.
    spawn(declareCloseGuard(), logtag::window.toString());
}

QCoro::Task<> DesktopWindowNative::declareCloseGuard()
{
    try {
        if (!context_)
            co_return;
        QCoro::Task<QVariant> call = context_->invokeNative(nativechannel::childWindow.toString(),
                                                            QStringLiteral("guardClose"));
        co_await std::move(call);
    } catch (const WindowChannelError& e) {
        logEvent(logtag::window,
                 QStringLiteral("没能声明「✕ 自己收摊」（老 runner？）：") + nativeErrorText(e));
    }
}

QCoro::Task<QVariant> DesktopWindowNative::answerNative(QString method, QVariant)
{
    if (method != u"close_requested")
        throw WindowChannelError::notImplemented(QStringLiteral("窗口不认识这个调用：") + method);
    // An empty std::function can be stored too; answering "not implemented" then leaves the
    // closing to the native side, as the message says.
    if (!closeHandler_)
        throw WindowChannelError::notImplemented(
            QStringLiteral("这扇窗没接 ✕；原生那边会照老路直接销毁"));
    // Run on a later turn: the native side gets its answer without waiting.
    std::function<void()> handler = closeHandler_;
    // The copied handler runs even if another one is stored before that turn. With this object as
    // the receiver, Qt drops the queued call if the object is destroyed first.
    QMetaObject::invokeMethod(this, [handler] { handler(); }, Qt::QueuedConnection);
    co_return QVariantMap{{QStringLiteral("ok"), true}};
}

// Bound to the container's own context. If that is null the object is still made: its actions log
// a failure and setPip answers false.
const Provider<DesktopWindowNative> desktopWindowNativeProvider{
    QStringLiteral("desktopWindowNative"),
    [](WindowContainer& c) { return std::make_unique<DesktopWindowNative>(c.context()); }};

} // namespace tessaro
