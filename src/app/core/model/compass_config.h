#pragma once

#include "core/model/compass_item.h"

#include <QJsonObject>
#include <QList>

namespace tessaro {

// The server's discover block. Kept and stored as received; no screen reads it yet.
struct CompassConfig {
    qint64 mode = 2;
    qint64 status = 0;
    // The object entries of the server's list, in order; other entries are dropped.
    QList<CompassItem> list;

    [[nodiscard]] static CompassConfig fromJson(const QJsonObject& json);
    // {"mode", "status", "list": [item maps]}.
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const CompassConfig&) const = default;
};

} // namespace tessaro
