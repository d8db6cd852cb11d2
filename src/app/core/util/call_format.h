#pragma once

#include <QString>

namespace tessaro {

// The length of a finished call as minutes and seconds, each at least two
// digits ("01:15"); minutes go on past 59 ("62:05"), a negative length counts
// as 0.
[[nodiscard]] QString formatCallRecordDuration(qint64 seconds);

} // namespace tessaro
