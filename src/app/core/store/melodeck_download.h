#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tessaro {

// The record of one downloaded song. No field is null: a missing value is the
// empty text.
struct MelodeckDownload {
    QString path;
    QString url;
    QString name;
    QString singer;
    QString cover;

    // Reads one stored value: a bare non-empty text is the path alone (the
    // older form); an object needs a non-empty "path"; anything else is none.
    [[nodiscard]] static std::optional<MelodeckDownload> fromStore(const QJsonValue& value);
    // "path" always, the other fields only when not empty.
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] QString debugText() const;

    bool operator==(const MelodeckDownload&) const = default;
};

} // namespace tessaro
