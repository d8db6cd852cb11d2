#pragma once

#include <QString>
#include <stdexcept>

namespace tessaro {

class Clock;

// A dump that could not be written. what() is a readable UTF-8 reason that
// the caller may show to the user as it is.
class DumpWriteError : public std::runtime_error {
public:
    explicit DumpWriteError(const QString& reason) : std::runtime_error(reason.toStdString()) {}

    [[nodiscard]] QString reason() const { return QString::fromUtf8(what()); }
};

// Writes a diagnostic text (secrets masked) as UTF-8 to
// "<documentsFolder>/call_diag_<stamp>.txt", the stamp being the clock's
// local time as yyyyMMddTHHmmss with the year unpadded. A file of the same
// name is replaced atomically, so a reader never sees half a dump. Returns
// the file's full path; throws DumpWriteError when the folder is missing or
// the file cannot be written.
[[nodiscard]] QString writeTextDump(const QString& text, const QString& documentsFolder,
                                    const Clock& clock);

} // namespace tessaro
