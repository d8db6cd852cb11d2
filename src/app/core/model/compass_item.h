#pragma once

#include <QJsonObject>
#include <QString>

namespace tessaro {

// One entry of the server's discover list.
struct CompassItem {
    QString icon;
    QString name;
    QString url;
    qint64 type = 0;
    qint64 badge = 0;

    [[nodiscard]] static CompassItem fromJson(const QJsonObject& json);
    // The five server keys.
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const CompassItem&) const = default;
};

} // namespace tessaro
