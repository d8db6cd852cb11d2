#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

namespace tessaro {

// One push data message: a flat map of texts ("type", "event", "payload",
// "contact_id", "title", "content", "call_id").
using PushData = QMap<QString, QString>;

// Every entry of a received data map with its value turned into text (a
// null value becomes the empty text).
[[nodiscard]] PushData pushDataOf(const QVariantMap& data);

} // namespace tessaro
