#include "data/model/time_units.h"

#include "core/util/json_value.h"

namespace tessaro {

qint64 toMillis(const QJsonValue& value)
{
    // A flag is no time, although the lenient integer reader would give 1.
    if (!value.isDouble() && !value.isString())
        return 0;
    const qint64 raw = asInt(value, 0);
    if (raw <= 0)
        return 0;
    return raw < secondsTimeLimit ? raw * 1000 : raw;
}

} // namespace tessaro
