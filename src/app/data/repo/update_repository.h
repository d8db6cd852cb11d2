#pragma once

#include "core/platform/provider.h"
#include "data/model/app_update.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace tessaro {

class AppVersionSource;
class UpdateApi;

// The platforms a build can target.
enum class TargetPlatform { android, ios, windows, macos, linuxDesktop, other };

// The platform of the running build.
[[nodiscard]] TargetPlatform runningTargetPlatform();
// The platform's key in the update manifest; "" for a platform the manifest
// has no entry for (Linux among them).
[[nodiscard]] QString updateManifestKeyOf(TargetPlatform platform);

// Whether a newer client exists for this platform: the running version
// against the platform's entry of the update manifest.
class UpdateRepository {
public:
    UpdateRepository(UpdateApi& api, AppVersionSource& versions);

    // The entry when it is newer than the running build; none when it is not,
    // when the manifest has no usable entry, or at once (nothing fetched) for
    // a platform without a key. Failures of reading the version or fetching
    // the manifest reach the caller unchanged.
    QCoro::Task<std::optional<AppUpdateInfo>> check(TargetPlatform platform);

private:
    UpdateApi& api_;
    AppVersionSource& versions_;
};

extern const Provider<UpdateRepository> updateRepositoryProvider;

} // namespace tessaro
