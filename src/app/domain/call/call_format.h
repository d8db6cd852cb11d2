#pragma once

#include <QString>

namespace tessaro {

// The length of a finished call as minutes and seconds, each at least two
// digits ("01:15"); minutes go on past 59 ("62:05"), a negative length counts
// as 0.
[[nodiscard]] QString formatCallRecordDuration(qint64 seconds);

// The length of a running call as hours, minutes and seconds, each at least
// two digits ("00:01:05"); hours go on past 99, a negative length counts as 0.
[[nodiscard]] QString formatCallDuration(qint64 seconds);

} // namespace tessaro
