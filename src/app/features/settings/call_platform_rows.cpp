/*
 * Asks a platform adapter one yes/no question for a settings row and keeps the answer. attached()
 * starts the question, the subclass's ask() picks the adapter, and a spawned coroutine waits for
 * the reply, stores it and emits the signals.
 */
#include "features/settings/call_platform_rows.h"

#include "core/platform/background_health.h"
#include "core/platform/call_keep_alive.h"
#include "core/platform/window_container.h"
#include "core/util/log.h"
#include "core/util/spawn.h"

#include <QPointer>

#include <exception>

namespace tessaro {

namespace {

const QString kCallPlatformTag = QStringLiteral("[通话设置]");

} // namespace

void CallPlatformRowModel::attached()
{
    if (asked_ || !container_)
        return;
    // Set before the question goes out and never cleared, so attaching again cannot ask twice, not
    // even after a failure.
    asked_ = true;
    // The adapter is asked outside this call; an answer that comes after the
    // row went is dropped.
    const QPointer<CallPlatformRowModel> self(this);
    // The lambda captures nothing on purpose: parameters are kept in the coroutine, while captures
    // would die with the local lambda when attached() returns.
    auto run = [](QPointer<CallPlatformRowModel> row, QCoro::Task<bool> asking) -> QCoro::Task<> {
        bool value = false;
        try {
            value = co_await std::move(asking);
        } catch (const std::exception& e) {
            logEvent(kCallPlatformTag, QStringLiteral("读平台状态失败：") + QString::fromUtf8(e.what()));
            // After a failure answer_ stays without a value and no signal is sent.
            co_return;
        }
        if (!row)
            co_return;
        row->answer_ = value;
        emit row->answered();
        emit row->changed();
    };
    spawn(run(self, ask(*container_)), kCallPlatformTag);
}

QCoro::Task<bool> CallKeepAliveNotificationRowModel::ask(WindowContainer& container)
{
    return container.read(callKeepAliveProvider).isEnabled();
}

QCoro::Task<bool> FullScreenIntentRowModel::ask(WindowContainer& container)
{
    return container.read(backgroundHealthProvider).isHealthy();
}

} // namespace tessaro
