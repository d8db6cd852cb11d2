#pragma once

#include "core/platform/provider.h"
#include "data/repo/update_repository.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace tessaro {

class WindowContainer;

// The platform whose manifest entry applies: the running one (Linux has no
// entry, so nothing is fetched there). Tests set a platform with an entry.
extern const Provider<TargetPlatform> targetPlatformProvider;

// How one run of the update flow ended.
enum class AppUpdateOutcome {
    checkFailed, // the check failed (logged; a toast when manual)
    upToDate,    // no newer entry (a toast when manual)
    pageGone,    // the calling screen went while the check ran
    opened,      // the new version's address went to the system's browser
    refused,     // the address was not one this client opens (logged)
};

// Whether an update address may be opened: https, or http on a loopback host.
[[nodiscard]] bool isOpenableUpdateAddress(const QString& address);

// Asks the manifest whether a newer version exists for the window's target
// platform and opens its address with the system (no dialog, no download).
// Manual runs (the about page) toast "app.noNv" or "app.checkFail" while
// shown() holds; the start-up run is silent.
QCoro::Task<AppUpdateOutcome> runAppUpdate(WindowContainer& container, bool manual,
                                           std::function<bool()> shown);

// The silent check the home screen runs after its first frame. The home
// shell makes it once per process (WindowHub::claimOnce), so a sign-out and
// a new sign-in never run it again.
QCoro::Task<> runStartupUpdateCheck(WindowContainer& container);

} // namespace tessaro
