#pragma once

#include <QString>
#include <QStringView>

namespace tessaro {

// Area tags of the log lines; a line reads "<tag> <text>".
namespace logtag {
inline constexpr QStringView startup = u"[启动]";
inline constexpr QStringView window = u"[窗口]";
inline constexpr QStringView config = u"[配置]";
inline constexpr QStringView prefs = u"[偏好]";
inline constexpr QStringView session = u"[会话]";
inline constexpr QStringView melodeck = u"[曲匣]";
inline constexpr QStringView ws = u"[WS]";
inline constexpr QStringView net = u"[网络]";
inline constexpr QStringView notice = u"[通知]";
inline constexpr QStringView contacts = u"[通讯录]";
} // namespace logtag

// Writes one log line: the bracketed area tag, a blank unless the tag ends
// with one, then the text. Line breaks inside the text are escaped so an
// event stays on one line, and known secrets are masked (redactSecrets) as a
// last line of defence.
void logEvent(QStringView tag, QStringView text);

} // namespace tessaro
