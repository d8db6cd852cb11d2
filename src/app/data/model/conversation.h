#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace tessaro {

// One row of the conversation list. A value; every member starts at the value
// used when the server leaves its key out.
struct Conversation {
    static inline const QString defaultLastType = QStringLiteral("text");
    // The last type of a conversation whose last message was recalled: the
    // preview is the recall line (the server's notice in lastContent, or the
    // standard line when it is empty). Local only; the next list sync
    // replaces it.
    static inline const QString recalledLastType = QStringLiteral("undo");

    // The peer's user id, a "group-" id, "system" or "-1".
    QString id;
    // Server key "displayName", else "name".
    QString displayName;
    QString avatar;
    // Preview of the last message.
    QString lastContent;
    // Milliseconds since the epoch; 0 when unknown.
    qint64 lastSendTime = 0;
    // Server key "type": the last message's type.
    QString lastType = defaultLastType;
    // 0 one-to-one, 1 group, 2 system notices.
    qint64 isGroup = 0;
    qint64 unread = 0;
    // Unread messages that mention the user.
    qint64 isAt = 0;
    // 1 when pinned.
    qint64 isTop = 0;
    // 1 when notifications are on, 0 when muted.
    qint64 isNotice = 1;
    // The user's role in a group: 1 owner, 2 manager.
    qint64 role = 0;
    qint64 depId = 0;
    qint64 isOnline = 0;
    // Text typed and not sent yet.
    QString draft;
    // Every server key not named above (a group's "setting", "notice", ...),
    // kept so that it is stored with the row.
    QJsonObject extra;

    // The values copyWith replaces besides the last content; the others stay.
    struct Changes {
        std::optional<qint64> lastSendTime;
        std::optional<QString> lastType;
        std::optional<qint64> unread;
        std::optional<qint64> isAt;
    };

    // Reads a conversation map of the list, of an "addGroup" frame or a
    // "contactInfo" map leniently; no input makes it fail.
    [[nodiscard]] static Conversation fromServerJson(const QJsonObject& map);
    [[nodiscard]] static Conversation fromContactInfo(const QJsonObject& map);

    [[nodiscard]] Conversation copyWith(const QString& lastContent,
                                        const Changes& changes = Changes()) const;

    // For log lines: "Conversation(" id, "display name", "unread=" count.
    [[nodiscard]] QString toString() const;

    bool operator==(const Conversation&) const = default;
};

} // namespace tessaro

// Every member may move in memory as its bytes: a list of thousands grows
// and reorders without moving each member.
Q_DECLARE_TYPEINFO(tessaro::Conversation, Q_RELOCATABLE_TYPE);
