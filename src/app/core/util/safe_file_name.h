#pragma once

#include <QString>

namespace tessaro {

// A file name from outside (a message, a URL, an update manifest) made safe to
// use inside one of our folders: the characters that separate paths or that
// other systems refuse (\ / : * ? " < > |) and control characters become
// "_", then every ".." becomes "_", then blanks are trimmed. An empty result,
// or one that still names a folder ("."), becomes the fallback; a result
// longer than 80 code points keeps its last 80, never splitting a character.
[[nodiscard]] QString safeFileName(const QString& name, const QString& fallback);

inline constexpr qsizetype kSafeFileNameMaxLength = 80;

} // namespace tessaro
