/*
 * Keeps the latest version answer and lets coroutines wait for the first one. The constructor and
 * setSource both go through load, which starts a read under a new generation number. readFrom
 * stores an answer only while its number is the current one, then wakes the callers parked in get.
 */
#include "core/platform/app_version_info_value.h"

#include "core/platform/app_version_source.h"
#include "core/platform/window_container.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

namespace tessaro {

AppVersionInfoValue::AppVersionInfoValue(AppVersionSource& source, QObject* parent)
    : QObject(parent), source_(&source)
{
    load();
}

AppVersionInfoValue::~AppVersionInfoValue()
{
    waiters_.abandonAll();
}

QCoro::Task<AppVersionInfo> AppVersionInfoValue::get()
{
    while (!value_) {
        WaitList::Awaiter parked = waiters_.wait();
        co_await parked;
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
    // If read 1 answers after setSource has started read 2, it finds generation_ at 2 and leaves
    // value_ alone.
    if (generation != generation_)
        co_return;
    // Compared before the store: an empty value_ differs from every version, so the first answer
    // signals too.
    const bool differs = value_ != info;
    value_ = info;
    if (differs)
        emit changed();
    waiters_.wakeAll();
}

const Provider<AppVersionInfoValue> appVersionInfoProvider{
    QStringLiteral("appVersionInfo"), [](WindowContainer& c) {
        return std::make_unique<AppVersionInfoValue>(c.read(appVersionSourceProvider));
    }};

} // namespace tessaro
