#pragma once

#include <QJsonObject>
#include <QString>

namespace tessaro {

// A saved sticker, as the server's sticker list and the sticker panel share it.
struct CustomEmoji {
    QString src; // the image address; empty when the row carries none
    qint64 id = 0;
    qint64 fileId = 0;
    QString name;

    // Reads loosely typed rows: the address from "src", else "url", else
    // "content" (the first that is not null); "id" and "file_id" from their
    // text form, 0 unless that is a whole integer.
    [[nodiscard]] static CustomEmoji fromJson(const QJsonObject& json);

    // {"src": text, "id": integer, "file_id": integer, "name": text}
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const CustomEmoji&) const = default;
};

} // namespace tessaro
