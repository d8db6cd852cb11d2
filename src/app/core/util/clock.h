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
    // Milliseconds on a clock that counts on while the machine sleeps and
    // that nobody sets (CLOCK_BOOTTIME on Linux): a length of time the user
    // lives through, such as a call's, is read from it, so a time server's
    // correction or a user setting the clock does not change it. Only the
    // difference of two readings means anything. A clock that never moves
    // (a stopped or fixed one) reads its one moment.
    [[nodiscard]] virtual qint64 monotonicMs() const { return nowMs(); }

    [[nodiscard]] QDateTime now() const
    {
        return QDateTime::fromMSecsSinceEpoch(nowMs(), timeZone());
    }
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    [[nodiscard]] QTimeZone timeZone() const override { return QTimeZone::systemTimeZone(); }
    [[nodiscard]] qint64 monotonicMs() const override;
};

} // namespace tessaro
