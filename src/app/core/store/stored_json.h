#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tessaro {

// Helpers for JSON values kept as text in the preference store.

// The value decoded from stored text: none for a missing or empty text and for
// text that is not valid JSON.
[[nodiscard]] std::optional<QJsonValue> decodeStoredJson(const std::optional<QString>& text);

// The decoded value when it is a JSON object, else none.
[[nodiscard]] std::optional<QJsonObject> decodeStoredObject(const std::optional<QString>& text);

// Compact JSON text of an object or a list, as it is stored.
[[nodiscard]] QString encodeStoredJson(const QJsonObject& object);
[[nodiscard]] QString encodeStoredJson(const QJsonArray& list);

} // namespace tessaro
