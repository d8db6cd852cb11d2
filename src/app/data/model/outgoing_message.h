#pragma once

#include "core/i18n/translate.h"
#include "data/model/message.h"
#include "core/model/user_info.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaro {

// What the request body of one outgoing message is made of.
struct OutgoingPayload {
    // The mentioned user ids; "at" is sent only when there are some.
    QStringList at;
    // The client id of the optimistic message; empty when none.
    QString clientId;
    QString content;
    // The message's ext map; sent as null when empty.
    QJsonObject ext;
    // The sticker's or file's id, 0 when none.
    qint64 fileId = 0;
    QString fileName;
    qint64 fileSize = 0;
    qint64 isGroup = 0;
    UserInfo user;
    // The quoted message's msg id, when quoting.
    std::optional<QString> pid;
    // The quote map, when quoting; it is what "extends" carries then.
    std::optional<QJsonObject> quote;
    qint64 sendTime = 0;
    // The conversation id: the peer's user id or the group id.
    QString toContactId;
    QString type;
};

// The body the server takes for a new message: "id", "sendTime", "status"
// ("going"), "type", "content", "is_read" (0), "is_group", "file_id",
// "file_cate" (0), "fileName", "fileSize", "extends", "fromUser" (the user's
// map with its "id"), "from_user", "toContactId", then "pid" only when
// quoting and "at" only with mentions.
[[nodiscard]] QJsonObject buildOutgoingPayload(const OutgoingPayload& payload);

// The quote of a replied-to message: {"msg_id", "content", "user_id",
// "realname"}, where "content" is the sender's name, a full-width "：" and a
// one-line preview of the message (its text for the readable kinds, the
// kind's bracketed label otherwise). "msg_id" is null for a message the
// server has not named yet.
[[nodiscard]] QJsonObject buildQuote(const Message& message, const Translate& translate);

// The text of a group-call record: the translation of "group.callRecord" with
// "{time}" replaced by the call's length (formatCallRecordDuration); a
// translation without "{time}" gets a blank and the length appended.
[[nodiscard]] QString groupCallRecordText(const Translate& translate, qint64 seconds);

} // namespace tessaro
