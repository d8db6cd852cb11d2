#pragma once

#include "data/model/message.h"

#include <QString>

namespace tessaro {

// What a media message carries, read leniently from its content, its ext map
// (from the server) and its extra map (local file data of the user's own
// outgoing files). Unreadable values read as 0 or the empty text.

struct ImagePayload {
    QString url;
    qint64 fixMode = 0;
    double width = 0;
    double height = 0;

    bool operator==(const ImagePayload&) const = default;
};

struct VideoPayload {
    QString url;
    QString poster;
    // Seconds.
    qint64 duration = 0;
    double width = 0;
    double height = 0;

    bool operator==(const VideoPayload&) const = default;
};

struct VoicePayload {
    QString url;
    // Seconds.
    qint64 duration = 0;

    bool operator==(const VoicePayload&) const = default;
};

struct FilePayload {
    QString url;
    QString name;
    // Bytes; 0 when unknown.
    qint64 size = 0;
    // Lower case, without the dot; empty when there is none.
    QString extension;

    bool operator==(const FilePayload&) const = default;
};

struct LocationPayload {
    QString name;
    QString address;
    double latitude = 0;
    double longitude = 0;

    bool operator==(const LocationPayload&) const = default;
};

struct ContactPayload {
    QString userId;
    QString name;
    QString avatar;

    bool operator==(const ContactPayload&) const = default;
};

struct CallPayload {
    // The call record's text.
    QString record;
    // 1 video; anything else is a voice call.
    qint64 callType = 0;
    bool groupCall = false;
    qint64 callTime = 0;
    qint64 participants = 0;

    [[nodiscard]] bool isVideo() const { return callType == 1; }

    bool operator==(const CallPayload&) const = default;
};

[[nodiscard]] ImagePayload imagePayloadOf(const Message& message);
[[nodiscard]] VideoPayload videoPayloadOf(const Message& message);
[[nodiscard]] VoicePayload voicePayloadOf(const Message& message);
// The name comes from the local file data, else the server's "name", else the
// address; the size from the first of those two sources that knows it.
[[nodiscard]] FilePayload filePayloadOf(const Message& message);
[[nodiscard]] LocationPayload locationPayloadOf(const Message& message);
[[nodiscard]] ContactPayload contactPayloadOf(const Message& message);
[[nodiscard]] CallPayload callPayloadOf(const Message& message);

// The file name shown for a file message: the local file name, else the
// server's "fileName", else the address's last segment.
[[nodiscard]] QString messageFileNameOf(const Message& message);

// The user a contact-card message points to; empty when the card has none.
[[nodiscard]] QString contactCardTargetId(const Message& message);

// The last path segment of an address, query left out ("a/b.pdf?x" -> "b.pdf").
[[nodiscard]] QString lastSegmentOf(const QString& address);

// What follows the last "." of a text, lower-cased; empty without a "." or
// when the "." ends the text.
[[nodiscard]] QString extensionOf(const QString& text);

// Office documents and PDF files, which are downloaded and opened by the
// system.
[[nodiscard]] bool supportsLocalPreview(const QString& extension);
// Files whose address is played directly: "mp3", "wav" and "acc".
[[nodiscard]] bool isAudioFile(const QString& extension);

// The map-service web search link of a place; the place name is not part of
// it. Coordinates are written as the shortest decimal that reads back as the
// same number, whole numbers with ".0". mapOrigin defaults to the build
// setting.
[[nodiscard]] QString mapUrlOf(const QString& placeName, double latitude, double longitude,
                               const QString& mapOrigin = {});

} // namespace tessaro
