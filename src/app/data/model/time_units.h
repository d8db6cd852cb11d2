#pragma once

#include <QJsonValue>
#include <QtGlobal>

namespace tessaro {

// Below this a server time counts as seconds since the epoch (late 4821),
// from it on as milliseconds (November 1972): the server sends both.
inline constexpr qint64 secondsTimeLimit = 90000000000;

// Milliseconds since the epoch from a loosely typed server time: an integer as
// it is, another number truncated towards zero, a text trimmed and read as a
// whole number; anything else, and a result of 0 or below, gives 0 (unknown).
// A positive value below secondsTimeLimit is multiplied by 1000.
[[nodiscard]] qint64 toMillis(const QJsonValue& value);

} // namespace tessaro
