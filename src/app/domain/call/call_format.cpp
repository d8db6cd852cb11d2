/*
 * Splits a length in seconds into zero-padded fields by division and remainder, after raising
 * negatives to 0: 3725 seconds reads "62:05" in the record form and "01:02:05" in the running
 * form.
 */
#include "domain/call/call_format.h"

#include <algorithm>

namespace tessaro {

QString formatCallRecordDuration(qint64 seconds)
{
    const qint64 total = std::max<qint64>(seconds, 0);
    return QStringLiteral("%1:%2")
        .arg(total / 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString formatCallDuration(qint64 seconds)
{
    const qint64 total = std::max<qint64>(seconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tessaro
