#pragma once

#include "core/i18n/translate.h"

#include <QString>

namespace tessaro {

class Clock;

// Time labels the user sees. Times are milliseconds since the epoch, shown in
// the clock's time zone against the clock's "now". The labels are
// translation keys with placeholders, so each language picks its own word
// order and 12- or 24-hour style. A time below 1 (or one the calendar cannot
// hold) gives the empty text.

// Conversation-list row: "time.today" with the clock parameters, then
// "time.yesterday", a weekday key within the current week (from Monday),
// "m-d" within the current year, "Y-m-d" before that.
[[nodiscard]] QString timeFormat(qint64 timeMs, const Translate& translate, const Clock& clock);

// Divider inside a chat: "time.chatYear" for another year, "time.chatToday"
// for today's date, "time.chatDay" otherwise; the clock parameters plus
// "y", "m" and "d".
[[nodiscard]] QString hoursTimeFormat(qint64 timeMs, const Translate& translate,
                                      const Clock& clock);

// Relative label of a news item: just now, minutes, hours, yesterday, days,
// then "m-d" or "Y-m-d".
[[nodiscard]] QString feedTime(qint64 timeMs, const Translate& translate, const Clock& clock);

// Fills a pattern: every "Y" becomes the year (not padded); "m", "d", "H",
// "i" and "s" the month, day, hour (0-23), minute and second, two digits
// each. Other characters stay as they are.
[[nodiscard]] QString dateFormat(const QString& pattern, qint64 timeMs, const Clock& clock);

// The shared padding rule: 0 to 9 become "00" to "09", larger numbers are
// written plainly.
[[nodiscard]] QString twoDigits(qint64 value);

} // namespace tessaro
