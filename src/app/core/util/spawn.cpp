/*
 * Writes the log line for a background task that threw; a null what gets a fixed fallback text.
 */
#include "core/util/spawn.h"

#include "core/util/log.h"

namespace tessaro::detail {

void logSpawnFailure(const QString& tag, const char* what)
{
    const QString reason = what ? QString::fromUtf8(what) : QStringLiteral("未知异常");
    logEvent(tag, QStringLiteral("后台任务出错：") + reason);
}

} // namespace tessaro::detail
