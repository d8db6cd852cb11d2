#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tessaro {

// A JSON object with its keys in the order of the text (QJsonObject sorts
// them), for stored maps whose order means age.
using OrderedJsonObject = QList<std::pair<QString, QJsonValue>>;

// The top-level object's members in text order (a repeated key keeps its
// last value at its first place); none for text that is not a JSON object.
[[nodiscard]] std::optional<OrderedJsonObject> readOrderedJsonObject(const QString& text);
// Compact JSON text of the members in their order.
[[nodiscard]] QString writeOrderedJsonObject(const OrderedJsonObject& members);

} // namespace tessaro
