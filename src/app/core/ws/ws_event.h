#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <optional>

namespace tessaro {

// One frame received on the real-time connection: a JSON object with a
// non-empty "type", an optional "data" object and any further top-level keys.
struct WsEvent {
    // Frames longer than this many characters are refused unread: nothing the
    // server sends comes near it, and decoding a flood would stall the window.
    static constexpr qsizetype maxFrameChars = 1 << 20;

    QString type;
    // The frame's "data" when it is an object, else empty.
    QJsonObject data;
    // The whole decoded frame.
    QJsonObject object;

    [[nodiscard]] QJsonValue top(const QString& key) const { return object.value(key); }
    // "epoch" of data: an integer as it is, a fractional number truncated,
    // a text that is exactly a whole number (no blanks); otherwise none.
    [[nodiscard]] std::optional<qint64> intValue() const;
    // "WsEvent(<type>)".
    [[nodiscard]] QString toString() const;

    // The event of one raw text message, or none when it is empty, too long,
    // not JSON, not an object, or has no usable "type".
    [[nodiscard]] static std::optional<WsEvent> tryParse(const QString& raw);
};

} // namespace tessaro

Q_DECLARE_METATYPE(tessaro::WsEvent)
