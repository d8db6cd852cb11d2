// Sharing the screen in an active video call: the permission, the start
// with its sound route, and the stop that puts the camera back.

#include "domain/call/call_controller_impl.h"

#include "core/util/log.h"

#include <QPointer>

namespace tessaro {

// One entry for both directions: a running share is stopped, otherwise the permission, the
// engine's start and the published state follow in that order. Each await may outlast the call or
// the controller, so the conditions are tested again after it.
QCoro::Task<> CallController::toggleScreenShare(std::optional<QString> sourceId, bool withAudio)
{
    if (disposed_ || !state_.isActive() || !state_.isVideo())
        co_return;
    QPointer<CallController> self(this);
    // The reference dies with the controller, which is why self is tested after an await before d
    // is touched.
    Impl& d = *impl_;
    if (d.sharing) {
        co_await d.stopScreenShare();
        co_return;
    }
    if (!engine_->supportsScreenShare())
        co_return;
    bool allowed = false;
    try {
        allowed = co_await engine_->requestScreenSharePermission();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logEvent(Impl::logTag, QStringLiteral("请求投屏授权失败：") + Impl::errorText(e));
        d.record(QStringLiteral("共享屏幕失败（没能弹出投屏授权）：") + Impl::errorText(e));
        d.toast(QStringLiteral("call.shareFailed"));
        co_return;
    }
    if (!self)
        co_return;
    // A refusal is the user's answer and no failure, so it gets its own notice.
    if (!allowed) {
        d.record(QStringLiteral("用户拒绝了共享屏幕"));
        d.toast(QStringLiteral("call.shareRefused"));
        co_return;
    }
    // The call may have ended while the permission was being asked; the capture must not start
    // then.
    if (!session().isActive() || disposed_)
        co_return;
    ScreenShareAudioRoute route = ScreenShareAudioRoute::off;
    try {
        route = co_await engine_->startScreenShare(sourceId, withAudio);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logEvent(Impl::logTag, QStringLiteral("共享屏幕失败：") + Impl::errorText(e));
        d.record(QStringLiteral("共享屏幕失败：") + Impl::errorText(e));
        d.toast(QStringLiteral("call.shareFailed"));
        co_return;
    }
    if (!self || disposed_)
        co_return;
    // Set only after the start succeeded, so after a failure the next toggle tries to start again.
    d.sharing = true;
    // Read from the engine after the start, not kept from before, since sharing may change which
    // local stream there is.
    const bool local = engine_->localStream() != nullptr;
    d.publish([local](CallViewState& s) {
        s.screenSharing = true;
        s.hasLocalStream = local;
    });
    d.record(withAudio ? QStringLiteral("已开始共享屏幕（电脑声音：") +
                             screenShareAudioRouteName(route) + QStringLiteral("）")
                       : QStringLiteral("已开始共享屏幕"));
    // The share itself is running in both cases; the notice only tells what became of its sound.
    if (route == ScreenShareAudioRoute::microphone)
        d.toast(QStringLiteral("call.shareAudioFallback"));
    else if (route == ScreenShareAudioRoute::unavailable)
        d.toast(QStringLiteral("call.shareAudioNone"));
}

QCoro::Task<> CallController::Impl::stopScreenShare()
{
    QPointer<CallController> self(&q);
    // Cleared before the await, so even when the engine's stop throws, the next toggle takes the
    // start path.
    sharing = false;
    try {
        co_await engine().stopScreenShare();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // A failed stop is recorded but not passed on: the state below is published as no longer
        // sharing either way.
        logEvent(logTag, QStringLiteral("停止共享屏幕失败：") + errorText(e));
        record(QStringLiteral("停止共享屏幕失败：") + errorText(e));
    }
    if (!self)
        co_return;
    // Whether a local picture is left depends on the engine after the stop, so it is asked again.
    const bool local = engine().localStream() != nullptr;
    publish([local](CallViewState& s) {
        s.screenSharing = false;
        s.hasLocalStream = local;
    });
    record(QStringLiteral("已停止共享屏幕"));
}

} // namespace tessaro
