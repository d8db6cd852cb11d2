#pragma once

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <optional>

namespace tessaro {

// Lenient readers of loosely typed JSON (numbers sent as text, flags as 0/1,
// missing fields). None of them throws or has undefined behaviour for any
// input: an unusable value gives the fallback. The QVariant overloads serve
// QML and inter-window values.

[[nodiscard]] QString asText(const QJsonValue& value, const QString& fallback = {});
[[nodiscard]] qint64 asInt(const QJsonValue& value, qint64 fallback = 0);
[[nodiscard]] double asDouble(const QJsonValue& value);
[[nodiscard]] bool asBool(const QJsonValue& value, bool fallback = false);
[[nodiscard]] QJsonObject asMap(const QJsonValue& value);
[[nodiscard]] QJsonArray asList(const QJsonValue& value);

[[nodiscard]] QString asText(const QVariant& value, const QString& fallback = {});
[[nodiscard]] qint64 asInt(const QVariant& value, qint64 fallback = 0);
[[nodiscard]] double asDouble(const QVariant& value);
[[nodiscard]] bool asBool(const QVariant& value, bool fallback = false);
[[nodiscard]] QJsonObject asMap(const QVariant& value);
[[nodiscard]] QJsonArray asList(const QVariant& value);

// The shortest text that reads back as the same double, laid out as
// JavaScript and Dart do: plain decimals from 1e-6 up to 1e21, exponent form
// outside, a trailing ".0" on a whole number (121.0 -> "121.0").
[[nodiscard]] QString doubleText(double value);

// The text as an integer (QVariant of qint64) when it parses as one, else the
// text itself (QVariant of QString).
[[nodiscard]] QVariant idValue(const QString& text);

// The JSON object a text holds; none for an empty text, text that is not
// JSON and JSON of another kind.
[[nodiscard]] std::optional<QJsonObject> jsonObjectOf(const QString& text);
// The same, read from UTF-8 bytes in place.
[[nodiscard]] std::optional<QJsonObject> jsonObjectOfUtf8(QByteArrayView utf8);

} // namespace tessaro
