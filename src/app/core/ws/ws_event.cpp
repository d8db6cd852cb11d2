/*
 * Turns one raw text message into a WsEvent and reads it afterwards. tryParse checks length, JSON,
 * object shape and type in that order, and returns an event only when every check passes. intValue
 * works on the data object stored there, so a frame whose data is missing or not an object gives
 * no number.
 */
#include "core/ws/ws_event.h"

#include "core/util/json_value.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace tessaro {
namespace {

// Optional sign, then decimal digits only.
bool isWholeNumberText(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    // Refuses empty text and a lone sign: for "-" i is 1, which is already the size.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

} // namespace

std::optional<qint64> WsEvent::intValue() const
{
    const QJsonValue value = data.value(QLatin1String("epoch"));
    if (value.isDouble()) {
        const double number = value.toDouble();
        // A whole number keeps its full 64-bit value; a fraction is cut.
        constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 whole = value.toInteger(sentinel);
        // The sentinel comes back for a number that is not whole, but also for the true minimum;
        // comparing the double tells them apart. 12.7 falls through and is cut to 12.
        if (whole != sentinel || number == double(sentinel))
            return whole;
        const double cut = std::trunc(number);
        // Casting a double outside the qint64 range is undefined behaviour, so the bounds stay
        // just inside its limit of about 9.22e18.
        if (!std::isfinite(cut) || cut < -9.2e18 || cut > 9.2e18)
            return std::nullopt;
        return qint64(cut);
    }
    if (value.isString()) {
        const QString text = value.toString();
        if (!isWholeNumberText(text))
            return std::nullopt;
        bool ok = false;
        const qint64 parsed = text.toLongLong(&ok, 10);
        // Digits alone can still overflow: "9223372036854775808" passes the text check, but clears
        // ok.
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

QString WsEvent::toString() const
{
    return QStringLiteral("WsEvent(") + type + u')';
}

std::optional<WsEvent> WsEvent::tryParse(const QString& raw)
{
    if (raw.isEmpty() || raw.size() > maxFrameChars)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(raw.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    WsEvent event;
    event.object = document.object();
    event.type = asText(event.object.value(QLatin1String("type")));
    if (event.type.isEmpty())
        return std::nullopt;
    event.data = event.object.value(QLatin1String("data")).toObject();
    return event;
}

} // namespace tessaro
