/*
 * Joins name and build number with a plus sign, so the fallback prints as
 * "AppVersionInfo(1.0.0+0)".
 */
#include "core/platform/app_version_info.h"

namespace tessaro {

QString AppVersionInfo::toString() const
{
    return QStringLiteral("AppVersionInfo(") + name + u'+' + QString::number(code) + u')';
}

} // namespace tessaro
