#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace tessaro {

class Clock;

// One choice of the mute sheet: a preset the server knows by its code (one
// day), or a custom number of days.
class NoSpeakChoice {
public:
    static constexpr qint64 minDays = 1;
    static constexpr qint64 maxDays = 365;

    // code: a non-zero preset code of the server.
    [[nodiscard]] static NoSpeakChoice preset(qint64 code) { return NoSpeakChoice(code, 1); }
    [[nodiscard]] static NoSpeakChoice custom(qint64 days) { return NoSpeakChoice(0, days); }

    // 0 for a custom length.
    [[nodiscard]] qint64 noSpeakTimer() const { return timer_; }
    [[nodiscard]] qint64 noSpeakDay() const { return days_; }
    // The day count a request carries: 1 to 365.
    [[nodiscard]] qint64 clampedDays() const;

    bool operator==(const NoSpeakChoice&) const = default;

    // "NoSpeakChoice.preset(" code ")" or "NoSpeakChoice.custom(" days " 天)"
    [[nodiscard]] QString toString() const;

private:
    NoSpeakChoice(qint64 timer, qint64 days) : timer_(timer), days_(days) {}

    qint64 timer_;
    qint64 days_;
};

// {id, user_id, noSpeakDay, noSpeakTimer}; without a choice both are 0,
// which lifts the mute.
[[nodiscard]] QJsonObject noSpeakPayload(const std::optional<NoSpeakChoice>& choice,
                                         const QString& groupId, const QString& userId);

// "m-d H:i" of the end of a mute still running; empty for 0 or a time that
// has passed. A member with a label counts as muted.
[[nodiscard]] QString noSpeakExpiryLabel(const QJsonValue& time, const Clock& clock);
[[nodiscard]] inline QString noSpeakExpiryLabel(qint64 time, const Clock& clock)
{
    return noSpeakExpiryLabel(QJsonValue(time), clock);
}

} // namespace tessaro
