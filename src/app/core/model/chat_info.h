#pragma once

#include <QJsonObject>
#include <QString>

namespace tessaro {

// The server's chat block: which chat features are on (each flag on when 1)
// and the STUN server for calls. Every member starts at the value used when
// the server leaves the key out.
struct ChatInfo {
    // Online marks on bubbles, conversation tiles and contacts.
    qint64 online = 1;
    // Call entries on the chat and user pages.
    qint64 webrtc = 1;
    // Deleting messages.
    qint64 dbDelMsg = 1;
    // Seconds during which a sent message may be recalled or re-edited.
    qint64 redoTime = 86400;
    // The create-group entry of the "+" menu.
    qint64 groupChat = 1;
    qint64 simpleChat = 1;
    QString stun;
    QString stunUser;
    QString stunPass;

    [[nodiscard]] static ChatInfo fromJson(const QJsonObject& json);
    // The nine server keys.
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const ChatInfo&) const = default;
};

} // namespace tessaro
