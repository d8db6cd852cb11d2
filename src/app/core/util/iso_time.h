#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace tessaro {

// "YYYY-MM-DDTHH:MM:SS.mmm" of the time as held, with "Z" only for a UTC time.
// A local time carries no zone designator and reads back as local time.
[[nodiscard]] QString writeIsoTime(const QDateTime& time);

// The whole text in exactly this shape, else none: a year of four to six
// digits with an optional sign, month and day of two digits each, optionally
// joined by "-"; optionally "T" or a blank and a time of two-digit hours,
// then optional minutes and seconds (each optionally after ":"), the seconds
// optionally with a fraction after "." or ","; then, only with a time, an
// optional zone (after an optional blank): "Z"/"z", or a sign with two
// digits of hours and optionally two of minutes, optionally after ":".
// Without a zone the result is local time, with one it is that instant in
// UTC. Fields out of range roll over into the next larger unit.
[[nodiscard]] std::optional<QDateTime> readIsoTime(QStringView text);

} // namespace tessaro
