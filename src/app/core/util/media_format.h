#pragma once

#include <QString>

namespace tessaro {

// Sizes, durations and file names as the user sees them.

// "1023B", then two decimals with a unit after each division by 1024:
// "1.50 KB", "1.00 MB", "GB", and at most "TB" however large the count.
[[nodiscard]] QString fileSize(qint64 bytes);

// "mm:ss" under an hour, "h:mm:ss" from one hour; negative values count as 0.
[[nodiscard]] QString durationText(qint64 seconds);

// A "file://" URL becomes its local path (escapes decoded); any other text
// is already a path and comes back unchanged.
[[nodiscard]] QString localFilePathOf(const QString& pathOrUrl);

// The last piece of the URL's path when it looks like a file name (it holds a
// dot), still percent-encoded; otherwise the fallback. A piece that would
// point somewhere else once used as a file name ("." or "..", a slash, a
// backslash or NUL, as written or once decoded) also gives the fallback.
[[nodiscard]] QString fileNameFromUrl(const QString& url,
                                      const QString& fallback = QStringLiteral("download"));

} // namespace tessaro
