#include "data/repo/message_sender.h"

#include "core/media/media_kind.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/util/clock.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/uuid.h"
#include "data/api/chat_api.h"
#include "data/db/app_database.h"
#include "data/db/conversation_dao.h"
#include "data/db/message_dao.h"
#include "data/model/outgoing_message.h"

#include <exception>

namespace tessaro {
namespace {

constexpr QStringView kSendTag = u"[发送]";
// The refusal that removes the optimistic row instead of failing it.
constexpr qint64 kRemovedCode = 401;

// The value's text form as a whole number; 0 when absent or not a number.
qint64 intOf(const QJsonValue& value)
{
    bool ok = false;
    const qint64 number = asText(value).toLongLong(&ok);
    return ok ? number : 0;
}

bool isFileType(const QString& type)
{
    return type == u"image" || type == u"video" || type == u"file" || type == u"voice";
}

} // namespace

QString SendResult::toString() const
{
    QString id;
    if (message.msgId)
        id = *message.msgId;
    else if (message.clientId)
        id = *message.clientId;
    else if (message.localId)
        id = QString::number(*message.localId);
    return QStringLiteral("SendResult(ok=") +
           (ok ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", ") + id +
           QLatin1Char(')');
}

MessageSender::MessageSender(AppDatabase& db, ChatApi& api, const Clock& clock)
    : db_(db), api_(api), clock_(clock)
{}

QString MessageSender::notStoredError()
{
    return QStringLiteral("这条消息不在本地库里，无法重发");
}

Message MessageSender::optimistic(const Conversation& conversation, const UserInfo& user,
                                  const QString& type, const QString& content) const
{
    Message m;
    m.clientId = uuidV4();
    m.conversationId = conversation.id;
    m.toContactId = conversation.id;
    m.toUser = QString();
    m.fromUserId = user.id;
    m.fromUserName = user.name();
    m.fromUserAvatar = user.avatar;
    m.type = type;
    m.content = content;
    m.sendTime = clock_.nowMs();
    m.isGroup = conversation.isGroup;
    m.isRead = 1;
    m.isUndo = 0;
    m.isMobile = 0;
    m.status = Message::statusGoing;
    return m;
}

QCoro::Task<SendResult> MessageSender::sendText(Conversation conversation, UserInfo user,
                                                QString text, QStringList mentioned,
                                                std::optional<Message> quoted, Translate translate)
{
    Fields fields{.at = std::move(mentioned)};
    if (quoted)
        fields.ext = buildQuote(*quoted, translate);
    return send(std::move(text), std::move(conversation), std::move(user), QStringLiteral("text"),
                std::move(fields));
}

QCoro::Task<SendResult> MessageSender::sendSticker(Conversation conversation, UserInfo user,
                                                   QString url, qint64 fileId)
{
    return send(std::move(url), std::move(conversation), std::move(user), QStringLiteral("emoji"),
                Fields{.fileId = fileId});
}

QCoro::Task<SendResult> MessageSender::sendContactCard(Conversation conversation, UserInfo user,
                                                       ContactCard card, Translate translate)
{
    return send(card.content(translate), std::move(conversation), std::move(user),
                QStringLiteral("contact"), Fields{.ext = card.toExt()});
}

QCoro::Task<SendResult> MessageSender::sendMedia(Conversation conversation, UserInfo user,
                                                 PickedMedia media, Progress onProgress)
{
    Message m = optimistic(conversation, user, messageTypeOf(media.kind), media.path);
    if (media.kind == MediaKind::video) {
        m.ext = {
            {QStringLiteral("duration"), media.duration}, {QStringLiteral("width"), media.width},
            {QStringLiteral("height"), media.height},     {QStringLiteral("fixMode"), 2},
            {QStringLiteral("poster"), QString()},
        };
    } else if (media.kind == MediaKind::voice) {
        m.ext = {{QStringLiteral("duration"), media.duration}};
    }
    m.extra = {
        {QStringLiteral("fileName"), media.fileName},
        {QStringLiteral("fileSize"), media.fileSize},
        {QStringLiteral("localPath"), media.localPath()},
    };
    return store(std::move(m), std::move(user), std::move(onProgress));
}

QCoro::Task<SendResult> MessageSender::sendGroupCallRecord(Conversation conversation, UserInfo user,
                                                           int participants, qint64 seconds,
                                                           Translate translate,
                                                           std::optional<SessionStamp> session)
{
    Fields fields{.ext = {
                      {QStringLiteral("type"), 0},
                      {QStringLiteral("group_call"), 1},
                      {QStringLiteral("callTime"), seconds},
                      {QStringLiteral("participants"), participants},
                  }};
    return send(groupCallRecordText(translate, seconds), std::move(conversation), std::move(user),
                QStringLiteral("webrtc"), std::move(fields), session);
}

QCoro::Task<SendResult> MessageSender::sendMusicCard(Conversation conversation, UserInfo user,
                                                     QString content, QJsonObject ext)
{
    return send(std::move(content), std::move(conversation), std::move(user),
                QStringLiteral("melodeck"), Fields{.ext = std::move(ext)});
}

QCoro::Task<SendResult> MessageSender::sendNewsCard(Conversation conversation, UserInfo user,
                                                    QString content, QJsonObject ext)
{
    return send(std::move(content), std::move(conversation), std::move(user),
                QStringLiteral("news"), Fields{.ext = std::move(ext)});
}

QCoro::Task<SendResult> MessageSender::send(QString content, Conversation conversation,
                                            UserInfo user, QString type, Fields fields,
                                            std::optional<SessionStamp> session)
{
    Message m = optimistic(conversation, user, type, content);
    m.atUsers = std::move(fields.at);
    m.ext = std::move(fields.ext);
    if (fields.fileId > 0)
        m.extra = {{QStringLiteral("file_id"), fields.fileId}};
    return store(std::move(m), std::move(user), {}, session);
}

QCoro::Task<SendResult> MessageSender::store(Message message, UserInfo user, Progress onProgress,
                                             std::optional<SessionStamp> belongsTo)
{
    // The send belongs to the session it began in: one that ends while the
    // row is written (a relogin) must not see it go out without a token.
    const SessionStamp session = belongsTo.value_or(api_.sessionStamp());
    // A store error before the request: nothing went out, and the row, when
    // it was written, ends "failed" instead of waiting for a reply.
    if (const std::optional<QString> failure = co_await beforeRequest(writeOptimistic(message)))
        co_return co_await failed(std::move(message), *failure, false);
    const qint64 isGroup = message.isGroup;
    co_return co_await post(std::move(message), isGroup, std::move(user), std::move(onProgress),
                            session);
}

QCoro::Task<> MessageSender::writeOptimistic(Message& message)
{
    // One job of the store's worker for the row and the conversation's last
    // message: one hop before the request instead of three (insert, look up,
    // patch), and the watchers run once for both. A conversation without a
    // row takes no patch (it comes with the next conversation sync or
    // incoming message). A failed patch leaves the row written, and ends the
    // send "failed" like a failed insert.
    DbConversationsCompanion changes;
    changes.lastContent = message.content;
    changes.lastSendTime = message.sendTime;
    changes.lastType = message.type;
    ConversationDao conversations(db_, clock_);
    struct Written {
        qint64 localId = 0;
        std::exception_ptr touchFailed;
    };
    const Written written = co_await db_.run(
        [row = message, stamped = conversations.handOverPatch(message.conversationId, changes)](
            SqlConnection& c) {
            Written w;
            w.localId = MessageDao::insertOptimistic(c, row);
            try {
                ConversationDao::writePatch(c, row.conversationId, stamped);
            } catch (...) {
                w.touchFailed = std::current_exception();
            }
            return w;
        });
    message.localId = written.localId;
    if (written.touchFailed)
        std::rethrow_exception(written.touchFailed);
}

QCoro::Task<std::optional<QString>> MessageSender::beforeRequest(QCoro::Task<> writing)
{
    std::optional<QString> failure;
    try {
        co_await std::move(writing);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    co_return failure;
}

QCoro::Task<SendResult> MessageSender::failed(Message message, QString failure, bool removed)
{
    QString unwritten;
    try {
        if (message.localId && removed)
            co_await MessageDao::deleteMessage(db_, *message.localId);
        else if (message.localId)
            co_await MessageDao::setStatus(db_, *message.localId, Message::statusFailed);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        // The row stays "going" until the file's next opening marks it failed.
        unwritten = QString::fromUtf8(e.what());
    }
    if (!unwritten.isEmpty())
        logEvent(kSendTag, QStringLiteral("失败状态未能写入：") + unwritten);
    logEvent(kSendTag, QStringLiteral("失败：") + failure);
    co_return SendResult{.message = message.copyWith({.status = Message::statusFailed}),
                         .ok = false,
                         .error = failure};
}

QCoro::Task<SendResult> MessageSender::resend(qint64 isGroup, UserInfo user, Message message,
                                              Progress onProgress)
{
    if (!message.localId)
        co_return SendResult{.message = message, .ok = false, .error = notStoredError()};
    const SessionStamp session = api_.sessionStamp();
    if (const std::optional<QString> failure = co_await beforeRequest(
            MessageDao::setStatus(db_, *message.localId, Message::statusGoing)))
        co_return co_await failed(std::move(message), *failure, false);
    message.status = Message::statusGoing;
    co_return co_await post(std::move(message), isGroup, std::move(user), std::move(onProgress),
                            session);
}

QCoro::Task<SendResult> MessageSender::post(Message message, qint64 isGroup, UserInfo user,
                                            Progress onProgress, SessionStamp session)
{
    std::optional<QJsonObject> quote;
    if (const QJsonValue quoted = message.ext.value(u"msg_id");
        !quoted.isNull() && !quoted.isUndefined())
        quote = message.ext;

    OutgoingPayload fields;
    fields.at = message.atUsers;
    fields.clientId = message.clientId.value_or(QString());
    fields.content = message.content;
    fields.ext = message.ext;
    fields.fileId = intOf(message.extra.value(u"file_id"));
    fields.fileName = asText(message.extra.value(u"fileName"));
    fields.fileSize = intOf(message.extra.value(u"fileSize"));
    fields.isGroup = isGroup;
    fields.user = user;
    if (quote)
        fields.pid = asText(quote->value(u"msg_id"));
    fields.quote = quote;
    fields.sendTime = message.sendTime;
    fields.toContactId = message.conversationId;
    fields.type = message.type;
    const QJsonObject payload = buildOutgoingPayload(fields);
    const QString localPath = asText(message.extra.value(u"localPath"));

    // Whatever stops the send before the server accepted it ends it
    // "failed" (or removed): a row left "going" would wait for a reply that
    // never comes.
    std::optional<QString> failure;
    bool removed = false;
    QJsonObject reply;
    try {
        if (isFileType(message.type) && !localPath.isEmpty()) {
            auto uploading = api_.uploadFile(payload, localPath, fields.fileName,
                                             std::move(onProgress), session);
            reply = co_await std::move(uploading);
        } else {
            auto sending = api_.sendMessage(payload, session);
            reply = co_await std::move(sending);
        }
    } catch (const OwnerGone&) {
        // The window closed mid-send and took its database along: the row
        // stays "going" until the file's next opening marks it failed.
        throw;
    } catch (const BusinessException& e) {
        failure = e.message();
        removed = e.code() == kRemovedCode;
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = UnknownApiException::defaultMessage();
    }
    if (failure)
        co_return co_await failed(std::move(message), *failure, removed);

    // The server accepted it: it is sent, whatever the store does now. A
    // "failed" row would invite a resend, and a second copy wherever the
    // server does not recognise the client id.
    const Message server = Message::fromServerJson(reply, message.conversationId)
                               .copyWith({.status = Message::statusSent});
    Message merged = message.overlayWith(server);
    try {
        merged = co_await storeAccepted(message, merged);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(kSendTag, QStringLiteral("已发出，本地保存失败：") + QString::fromUtf8(e.what()));
    }
    logEvent(kSendTag,
             QStringLiteral("成功：") + merged.type + QStringLiteral(" → ") + merged.conversationId);
    co_return SendResult{.message = merged, .ok = true, .error = std::nullopt};
}

QCoro::Task<Message> MessageSender::storeAccepted(Message optimistic, Message merged)
{
    co_await MessageDao::upsertMessages(db_, {merged});
    // An echo that named no client id and could not be matched by its
    // content got a row of its own, and the reply merged into that one: the
    // optimistic row would stay behind, "going", beside it.
    if (merged.serverId || merged.msgId) {
        const std::optional<Message> holder = co_await MessageDao::findMessage(
            db_, merged.conversationId,
            MessageIds{.serverId = merged.serverId, .msgId = merged.msgId.value_or(QString())});
        if (holder && holder->localId && optimistic.localId &&
            *holder->localId != *optimistic.localId) {
            co_await MessageDao::deleteMessage(db_, *optimistic.localId);
            co_return *holder;
        }
    }
    co_return merged;
}

const Provider<MessageSender> messageSenderProvider{
    QStringLiteral("messageSender"), [](WindowContainer& c) {
        return std::make_unique<MessageSender>(c.read(appDatabaseProvider), c.read(chatApiProvider),
                                               c.read(clockProvider));
    }};

} // namespace tessaro
