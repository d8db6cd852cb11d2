#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace tessaro {

// The one source of "now" and of the local time zone; tests inject a fake.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch.
    [[nodiscard]] virtual qint64 nowMs() const = 0;
    [[nodiscard]] virtual QTimeZone timeZone() const = 0;

    [[nodiscard]] QDateTime now() const
    {
        return QDateTime::fromMSecsSinceEpoch(nowMs(), timeZone());
    }
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    [[nodiscard]] QTimeZone timeZone() const override { return QTimeZone::systemTimeZone(); }
};

} // namespace tessaro
