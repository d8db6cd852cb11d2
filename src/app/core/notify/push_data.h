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

// The call a cancel, ring or end push is about: its "call_id", trimmed;
// empty when absent.
[[nodiscard]] QString pushCallIdOf(const PushData& push);

} // namespace tessaro
