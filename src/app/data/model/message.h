#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaro {

// The top-level keys of a server map. It holds the map itself, shared rather
// than copied, so reading a page of messages builds no key set per message.
class ServerKeys {
public:
    explicit ServerKeys(QJsonObject map = {}) : map_(std::move(map)) {}

    [[nodiscard]] bool contains(const QString& key) const { return map_.contains(key); }
    // Sorted, as the map keeps them.
    [[nodiscard]] QStringList keys() const { return map_.keys(); }

    bool operator==(const ServerKeys& other) const { return keys() == other.keys(); }

private:
    QJsonObject map_;
};

// One chat message, whichever way it reached the client (socket frame, page
// of history, echo of a sent message, search, push) or left it. A value:
// changes build a new message (copyWith, overlayWith).
struct Message {
    static inline const QString statusGoing = QStringLiteral("going");
    static inline const QString statusSent = QStringLiteral("sent");
    static inline const QString statusFailed = QStringLiteral("failed");
    static inline const QString defaultType = QStringLiteral("text");

    // The stored row's id; none until the message is stored.
    std::optional<qint64> localId;
    // Server key "id" when it is a whole number other than 0.
    std::optional<qint64> serverId;
    // Server key "msg_id"; never empty.
    std::optional<QString> msgId;
    // The sending client's id: the UUID of the user's own outgoing message,
    // or an "id" from the server that is not a whole number. Never empty.
    std::optional<QString> clientId;
    // The peer's user id, a "group-" id, "system" or "-1". Always given by
    // the caller, never read from the server map.
    QString conversationId;
    QString fromUserId;
    QString fromUserName;
    QString fromUserAvatar;
    // Server keys "toContactId" and "toUser", as sent.
    QString toContactId;
    QString toUser;
    // Free text ("text", "image", "webrtc", ...).
    QString type = defaultType;
    // The text, or the address of the file or sticker of a media message.
    QString content;
    // Milliseconds since the epoch; 0 when unknown.
    qint64 sendTime = 0;
    // Ids of the users mentioned.
    QStringList atUsers;
    // Server key "extends": quote, card, media sizes, call record data.
    QJsonObject ext;
    // Flags, 1 when set.
    qint64 isGroup = 0;
    qint64 isRead = 0;
    qint64 isUndo = 0;
    qint64 isMobile = 0;
    // statusGoing, statusSent or statusFailed.
    QString status = statusSent;
    // From the server: every top-level key except "fromUser" and "extends".
    // For the user's own outgoing message: its local file data.
    QJsonObject extra;
    // The top-level keys of the server map it was read from; none for a
    // message built from a row or by the client. Only overlayWith reads it.
    std::optional<ServerKeys> serverKeys;

    // The values copyWith replaces; the others stay.
    struct Changes {
        std::optional<qint64> localId;
        std::optional<QString> status;
    };

    // Reads a server message map leniently; no input makes it fail.
    [[nodiscard]] static Message fromServerJson(const QJsonObject& map,
                                                const QString& conversationId);
    // The conversation a server message belongs to as the signed-in user sees
    // it: the recipient, unless that is the user, then the sender ("toUser").
    // Empty when it belongs to none.
    [[nodiscard]] static QString conversationIdFor(const QJsonObject& map, const QString& userId);

    // This message with a newer server copy merged onto it: a server field
    // counts only when the copy was sent with its key and it is not empty,
    // flags only rise and the status only moves to sent.
    [[nodiscard]] Message overlayWith(const Message& server) const;
    [[nodiscard]] Message copyWith(const Changes& changes) const;

    [[nodiscard]] bool isFailed() const { return status == statusFailed; }
    [[nodiscard]] bool isMine(const QString& userId) const { return fromUserId == userId; }

    // For log lines: "Message(#" server id, type, the first 20 characters of
    // the content, conversation and send time.
    [[nodiscard]] QString toString() const;

    bool operator==(const Message&) const = default;
};

} // namespace tessaro
