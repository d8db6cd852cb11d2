#include "core/platform/app_version_info_value.h"

#include "core/platform/app_version_source.h"
#include "core/platform/window_container.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

namespace tessaro {

void AppVersionInfoValue::WaitForValue::await_resume() const
{
    if (waiter->abandoned)
        throw OwnerGone{};
}

AppVersionInfoValue::AppVersionInfoValue(AppVersionSource& source, QObject* parent)
    : QObject(parent), source_(&source)
{
    load();
}

AppVersionInfoValue::~AppVersionInfoValue()
{
    wakeWaiters(true);
}

QCoro::Task<AppVersionInfo> AppVersionInfoValue::get()
{
    while (!value_) {
        auto waiter = std::make_shared<Waiter>();
        waiters_.push_back(waiter);
        WaitForValue wait{waiter};
        co_await wait;
    }
    co_return *value_;
}

void AppVersionInfoValue::setSource(AppVersionSource& source)
{
    source_ = &source;
    load();
}

void AppVersionInfoValue::load()
{
    spawn(readFrom(*source_, ++generation_), QStringLiteral("[版本]"));
}

QCoro::Task<> AppVersionInfoValue::readFrom(AppVersionSource& source, quint64 generation)
{
    OwnerGuard guard(this);
    QCoro::Task<AppVersionInfo> read = source.read();
    const AppVersionInfo info = co_await guard(std::move(read));
    if (generation != generation_)
        co_return;
    const bool differs = value_ != info;
    value_ = info;
    if (differs)
        emit changed();
    wakeWaiters(false);
}

void AppVersionInfoValue::wakeWaiters(bool abandoned)
{
    const std::vector<std::shared_ptr<Waiter>> waiting = std::move(waiters_);
    waiters_.clear();
    for (const auto& waiter : waiting) {
        waiter->abandoned = abandoned;
        if (waiter->handle)
            waiter->handle.resume();
    }
}

const Provider<AppVersionInfoValue> appVersionInfoProvider{
    QStringLiteral("appVersionInfo"), [](WindowContainer& c) {
        return std::make_unique<AppVersionInfoValue>(c.read(appVersionSourceProvider));
    }};

} // namespace tessaro
