#pragma once

#include "core/i18n/translate.h"
#include "core/media/picked_media.h"
#include "core/net/api_client.h"
#include "core/platform/provider.h"
#include "data/model/conversation.h"
#include "data/model/message.h"
#include "core/model/user_info.h"
#include "data/model/contact_card.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaro {

class AppDatabase;
class ChatApi;
class Clock;

// The outcome of one send.
struct SendResult {
    // The stored server copy on success; the local message, "failed", on failure.
    Message message;
    // The server accepted the message.
    bool ok = false;
    // The failure's text; none on success.
    std::optional<QString> error;

    // "SendResult(ok=true, " + the msg id, else the client id, else the local id + ")".
    [[nodiscard]] QString toString() const;
};

// Every message the user sends goes through here. It is shown at once (an
// optimistic "going" row, and the stored conversation's last message), then
// posted: as a multipart upload with its file when it carries a local file,
// as JSON otherwise. The server's copy then takes the row over ("sent").
//
// A send never throws for a failure: whatever stops it before the server
// accepted it (a server refusal, the network, a file that cannot be read, an
// error of the local store) leaves the row "failed" for a manual resend and
// comes back as a result that is not ok; a business refusal with code 401
// removes the row instead. Once the server accepted it the result is ok,
// whatever the store does afterwards: a store error then is logged, and the
// row is never marked "failed" (a resend would make a second copy wherever
// the server does not recognise the client id). There is no automatic retry
// and no queue; sends to one conversation may overlap, their rows told apart
// by client id.
class MessageSender {
public:
    using Progress = ApiClient::Progress;

    // All three must outlive the sender.
    MessageSender(AppDatabase& db, ChatApi& api, const Clock& clock);

    // A text; the quote of `quoted` becomes its ext.
    QCoro::Task<SendResult> sendText(Conversation conversation, UserInfo user, QString text,
                                     QStringList mentioned, std::optional<Message> quoted,
                                     Translate translate);
    QCoro::Task<SendResult> sendSticker(Conversation conversation, UserInfo user, QString url,
                                        qint64 fileId);
    QCoro::Task<SendResult> sendContactCard(Conversation conversation, UserInfo user,
                                            ContactCard card, Translate translate);
    // Uploads the picked file; onProgress hears the bytes of the form sent.
    QCoro::Task<SendResult> sendMedia(Conversation conversation, UserInfo user, PickedMedia media,
                                      Progress onProgress = {});
    // session: the session the call was joined in, when it is not this one.
    QCoro::Task<SendResult> sendGroupCallRecord(Conversation conversation, UserInfo user,
                                                int participants, qint64 seconds,
                                                Translate translate,
                                                std::optional<SessionStamp> session = std::nullopt);
    // A shared card: its content text and its ext map.
    QCoro::Task<SendResult> sendMusicCard(Conversation conversation, UserInfo user, QString content,
                                          QJsonObject ext);
    QCoro::Task<SendResult> sendNewsCard(Conversation conversation, UserInfo user, QString content,
                                         QJsonObject ext);

    // Posts a failed message again, with its first client id, send time and
    // payload; the conversation's last message is not touched.
    QCoro::Task<SendResult> resend(qint64 isGroup, UserInfo user, Message message,
                                   Progress onProgress = {});

    [[nodiscard]] static QString notStoredError();

private:
    struct Fields {
        QStringList at;
        QJsonObject ext;
        qint64 fileId = 0;
    };

    [[nodiscard]] Message optimistic(const Conversation& conversation, const UserInfo& user,
                                     const QString& type, const QString& content) const;
    QCoro::Task<SendResult> send(QString content, Conversation conversation, UserInfo user,
                                 QString type, Fields fields,
                                 std::optional<SessionStamp> session = std::nullopt);
    // session: the one the send belongs to; none: this one.
    QCoro::Task<SendResult> store(Message message, UserInfo user, Progress onProgress,
                                  std::optional<SessionStamp> session = std::nullopt);
    // The optimistic row and the conversation's last message; the row's id
    // goes into message.
    QCoro::Task<> writeOptimistic(Message& message);
    // Awaits a store write made before the request; its error text, or none.
    QCoro::Task<std::optional<QString>> beforeRequest(QCoro::Task<> writing);
    // Posts for the session the send began in (none goes out once it ended).
    QCoro::Task<SendResult> post(Message message, qint64 isGroup, UserInfo user,
                                 Progress onProgress, SessionStamp session);
    // Ends a send that the server did not accept: the row "failed" (or
    // removed), the failure logged.
    QCoro::Task<SendResult> failed(Message message, QString failure, bool removed);
    // Stores the server's copy of an accepted send; the stored message.
    QCoro::Task<Message> storeAccepted(Message optimistic, Message merged);

    AppDatabase& db_;
    ChatApi& api_;
    const Clock& clock_;
};

extern const Provider<MessageSender> messageSenderProvider;

} // namespace tessaro
