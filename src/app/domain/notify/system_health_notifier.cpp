/*
 * Keeps the latest health result for the banner. A check runs at construction and on each return
 * to the front; publishCheck turns its outcome into either a state or an error, and refresh wraps
 * it with the refreshing flag. The checks are coroutines that may outlast the notifier, so members
 * are written after an await only once the guard has been checked.
 */
#include "domain/notify/system_health_notifier.h"

#include "core/platform/app_foreground.h"
#include "core/platform/background_health.h"
#include "core/platform/window_container.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

namespace tessaro {
namespace {

const QString kSpawnTag = QStringLiteral("[通知]");

} // namespace

SystemHealthNotifier::SystemHealthNotifier(AppForeground& foreground, BackgroundHealth& health,
                                           QObject* parent)
    : QObject(parent), foreground_(foreground), health_(health)
{
    // stateChanged fires only on a change, so true here always comes from false.
    connect(&foreground_, &AppForeground::stateChanged, this, [this](bool inFront) {
        if (inFront)
            spawn(refresh(), kSpawnTag);
    });
    // The first check bypasses refresh, so refreshing stays false while it runs.
    spawn(publishCheck(), kSpawnTag);
}

QString SystemHealthNotifier::hintName() const
{
    return systemHealthHintName(state_ ? state_->hint : SystemHealthHint::none);
}

QCoro::Task<SystemHealth> SystemHealthNotifier::check()
{
    // The answer is not used, but a failure of the query still leaves through here and ends up in
    // error_.
    QCoro::Task<bool> healthy = health_.isHealthy();
    co_await std::move(healthy);
    // The desktop has no hint to give whatever the platform says.
    co_return SystemHealth::healthy();
}

QCoro::Task<> SystemHealthNotifier::publishCheck()
{
    OwnerGuard guard(this);
    std::optional<SystemHealth> result;
    QString failure;
    try {
        QCoro::Task<SystemHealth> checking = check();
        result = co_await std::move(checking);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    guard.check();
    // Both are replaced together before the signal: a failed check empties the state, and a
    // successful one empties the error.
    state_ = result;
    error_ = failure;
    emit changed();
}

QCoro::Task<> SystemHealthNotifier::refresh()
{
    if (refreshing_)
        co_return;
    OwnerGuard guard(this);
    // Set before the first await, which makes calls arriving meanwhile return at once.
    refreshing_ = true;
    emit changed();
    QCoro::Task<> publishing = publishCheck();
    co_await std::move(publishing);
    // Check failures were already stored in error_, so the flag is cleared after those too.
    guard.check();
    refreshing_ = false;
    emit changed();
}

void SystemHealthNotifier::fixHint()
{
    const QString hint = hintName();
    spawn(health_.fix(hint), kSpawnTag);
}

const Provider<SystemHealthNotifier> systemHealthProvider{
    QStringLiteral("systemHealth"), [](WindowContainer& c) {
        return std::make_unique<SystemHealthNotifier>(c.read(appForegroundProvider),
                                                      c.read(backgroundHealthProvider));
    }};

} // namespace tessaro
