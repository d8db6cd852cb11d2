/*
 * Finishes without ever suspending, so a caller awaiting it goes straight on.
 */
#include "core/platform/app_settings.h"

namespace tessaro {

QCoro::Task<bool> openAppSettings()
{
    co_return false;
}

} // namespace tessaro
