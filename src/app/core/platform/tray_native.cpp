/*
 * Sends the tray's translated texts to the native side when the language changes, and lets the
 * window carry on if the channel call fails.
 */
#include "core/platform/tray_native.h"

#include "core/platform/native_window_side.h"
#include "core/platform/window_channel_error.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"

namespace tessaro {

QCoro::Task<> TrayNative::configure(QString languageCode, Translate translate)
{
    // An unset lastCode_ equals no string, so the first call goes through whatever its code.
    // Without a context nothing is noted as sent.
    if (lastCode_ == languageCode || !context_)
        co_return;
    // Set before the co_await, so a second call with the same code returns at once while the first
    // is still pending.
    lastCode_ = languageCode;
    const QVariantMap texts{
        {QStringLiteral("open"), translate(QStringLiteral("tray.open"), {})},
        {QStringLiteral("exit"), translate(QStringLiteral("tray.exit"), {})},
        {QStringLiteral("balloon"), translate(QStringLiteral("tray.balloon"), {})},
    };
    OwnerGuard guard(this);
    try {
        co_await guard(context_->invokeNative(nativechannel::tray.toString(),
                                              QStringLiteral("configure"), texts));
    } catch (const WindowChannelError& e) {
        // Only channel errors end here; any other exception reaches whoever awaits configure.
        logEvent(u"[托盘]", QStringLiteral("文案没配上（忽略）：") + QString::fromUtf8(e.what()));
    }
}

const Provider<TrayNative> trayNativeProvider{
    QStringLiteral("trayNative"),
    [](WindowContainer& c) { return std::make_unique<TrayNative>(c.context()); }};

} // namespace tessaro
