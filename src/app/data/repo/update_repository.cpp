/*
 * Decides whether to offer an update by comparing the running version with one entry of a fetched
 * manifest. The platform is first mapped to its manifest key, and a platform without one ends the
 * check early. Otherwise the version and the manifest are read in turn, and the entry is returned
 * only if it counts as newer.
 */
#include "data/repo/update_repository.h"

#include "core/platform/app_version_source.h"
#include "core/platform/window_container.h"
#include "data/api/update_api.h"

namespace tessaro {

// Android is tested before Linux because Qt defines Q_OS_LINUX on Android as well; in the other
// order an Android build would report linuxDesktop and get no manifest key.
TargetPlatform runningTargetPlatform()
{
#if defined(Q_OS_ANDROID)
    return TargetPlatform::android;
#elif defined(Q_OS_IOS)
    return TargetPlatform::ios;
#elif defined(Q_OS_WIN)
    return TargetPlatform::windows;
#elif defined(Q_OS_MACOS)
    return TargetPlatform::macos;
#elif defined(Q_OS_LINUX)
    return TargetPlatform::linuxDesktop;
#else
    return TargetPlatform::other;
#endif
}

QString updateManifestKeyOf(TargetPlatform platform)
{
    // There is no default case, so a compiler that checks enum switches can point out a platform
    // added later without a key.
    switch (platform) {
    case TargetPlatform::android:
        return QStringLiteral("android");
    case TargetPlatform::ios:
        return QStringLiteral("ios");
    case TargetPlatform::windows:
        return QStringLiteral("windows");
    case TargetPlatform::macos:
        return QStringLiteral("macos");
    case TargetPlatform::linuxDesktop:
    case TargetPlatform::other:
        break;
    }
    return {};
}

UpdateRepository::UpdateRepository(UpdateApi& api, AppVersionSource& versions)
    : api_(api), versions_(versions)
{}

QCoro::Task<std::optional<AppUpdateInfo>> UpdateRepository::check(TargetPlatform platform)
{
    const QString key = updateManifestKeyOf(platform);
    if (key.isEmpty())
        co_return std::nullopt;
    auto reading = versions_.read();
    // The version is awaited before the manifest is requested, so a failure to read it means no
    // request is made.
    const AppVersionInfo running = co_await std::move(reading);
    auto fetching = api_.fetchManifest();
    const QJsonObject manifest = co_await std::move(fetching);
    std::optional<AppUpdateInfo> entry = appUpdateEntryOf(manifest, key);
    // The test for a missing entry must come first, since isNewerThan is called through the
    // optional.
    if (!entry || !entry->isNewerThan(running.code, running.name))
        co_return std::nullopt;
    co_return entry;
}

const Provider<UpdateRepository> updateRepositoryProvider{
    QStringLiteral("updateRepository"), [](WindowContainer& c) {
        return std::make_unique<UpdateRepository>(c.read(updateApiProvider),
                                                  c.read(appVersionSourceProvider));
    }};

} // namespace tessaro
