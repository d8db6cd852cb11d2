/*
 * Accepts sent, uploaded and forwarded messages and stores them through the chat state. post() and
 * upload() both turn their payload into an Outgoing and meet in accept(), which looks for a
 * repeat, checks the right to write, stores the message, echoes it to the sender's connections and
 * answers. forward() copies a stored message to several targets with the same write check and
 * echo. answer() comes last, so a held or dropped reply belongs to a message that is already
 * stored. Served files add their paths to routes_, which the destructor clears from the server.
 */
#include "fake_send_state.h"

#include "core/util/json_value.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_state_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>

namespace tessaro::test {
namespace {

// Only characters that need no escaping in a path.
QString safeName(const QString& name)
{
    QString safe;
    // Letters and digits outside ASCII are replaced too: "a b/ü.png" becomes "a_b__.png".
    for (const QChar c : name)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'-' || c == u'_'
                    ? c
                    : QChar(u'_');
    // Dots pass the filter above, so "." and ".." have to be caught here: as a path segment they
    // mean a directory, not a file.
    return safe.isEmpty() || safe == u"." || safe == u".." ? QStringLiteral("file") : safe;
}

} // namespace

FakeSendState::FakeSendState(FakeMessagingServer& server, FakeSessionState& session,
                             FakeChatState& chat, QObject* parent)
    : QObject(parent), server_(server), session_(session), chat_(chat)
{
    session_.addAuthorizedRoute(
        sendPath.toString(),
        [this](const RecordedRequest& r, const FakeUser& u) { return post(r, u); });
    session_.addAuthorizedRoute(
        uploadPath.toString(),
        [this](const RecordedRequest& r, const FakeUser& u) { return upload(r, u); });
    session_.addAuthorizedRoute(
        forwardPath.toString(),
        [this](const RecordedRequest& r, const FakeUser& u) { return forward(r, u); });
    routes_ << sendPath.toString() << uploadPath.toString() << forwardPath.toString();
}

FakeSendState::~FakeSendState()
{
    // The routes capture this object; the server may outlive it.
    for (const QString& path : std::as_const(routes_))
        server_.removeRoute(path);
}

FakeSendState::Outgoing FakeSendState::outgoingOf(const QJsonObject& payload)
{
    Outgoing out;
    // A numeric "id" is no client id: only the UUID of the sending client is.
    const QString id = asText(payload.value(u"id"));
    bool numeric = false;
    // An empty id does not parse as a number either and stays empty, which accept() takes as
    // having no client id.
    id.toLongLong(&numeric);
    out.clientId = numeric ? QString() : id;
    out.toId = asText(payload.value(u"toContactId"));
    out.type = asText(payload.value(u"type"), QStringLiteral("text"));
    out.content = asText(payload.value(u"content"));
    out.ext = asMap(payload.value(u"extends"));
    for (const QJsonValue& at : asList(payload.value(u"at")))
        out.at << asText(at);
    // An empty text and "0" count as not sent. The others keep the JSON value they came with, not
    // its text form.
    for (const QLatin1String key : {QLatin1String("fileName"), QLatin1String("fileSize"),
                                    QLatin1String("file_id"), QLatin1String("pid")}) {
        const QString text = asText(payload.value(key));
        if (!text.isEmpty() && text != u"0")
            out.sentKeys.insert(key, payload.value(key));
    }
    return out;
}

FakeReply FakeSendState::post(const RecordedRequest& request, const FakeUser& user)
{
    if (!request.json.isObject())
        return refused(QStringLiteral("参数错误"), QStringLiteral("Invalid request"));
    // Without a storeFile function accept() takes the content from the payload itself.
    return accept(outgoingOf(request.jsonObject()), user, {});
}

FakeReply FakeSendState::upload(const RecordedRequest& request, const FakeUser& user)
{
    const MultipartPart* message = request.part(u"message");
    const MultipartPart* file = request.part(u"file");
    if (message == nullptr || file == nullptr)
        return refused(QStringLiteral("参数错误"), QStringLiteral("Invalid request"));
    const QJsonDocument payload = QJsonDocument::fromJson(message->bytes);
    if (!payload.isObject())
        return refused(QStringLiteral("参数错误"), QStringLiteral("Invalid request"));
    // Only wrapped here and run by accept() once its checks have passed. It uses the file part by
    // pointer, so it must not be kept beyond this request.
    const auto storeFile = [this, file] {
        // The running number gives each upload a path of its own, so two files named "a.png" do
        // not replace each other.
        const QString path = filesPath.toString() + QString::number(nextFile_++) +
                             QLatin1Char('/') + safeName(file->fileName.value_or(QString()));
        serveFile(path, file->bytes, file->contentType);
        keptFileChanged(path);
        return server_.url(path).toString();
    };
    return accept(outgoingOf(payload.object()), user, storeFile);
}

FakeReply FakeSendState::accept(const Outgoing& outgoing, const FakeUser& user,
                                const std::function<QString()>& storeFile)
{
    // A client that repeats a send gets the stored message back, with no second post, file or
    // echo. This comes before the permission checks, so a repeat succeeds even if the sender has
    // been muted since.
    if (!outgoing.clientId.isEmpty()) {
        if (const auto stored = byClientId(user.id, outgoing.clientId))
            return answer(FakeReply::ok(chat_.messageMap(*stored, user.id)));
    }
    // Checked before the file is kept: a refused upload leaves nothing behind.
    if (chat_.isMuted(outgoing.toId, user.id))
        return refused(QStringLiteral("你已被禁言，暂时不能在本群发言"),
                       QStringLiteral("You are muted in this group for now."));
    // canWrite() turns a muted member away as well, but the answer here speaks of a missing
    // conversation. The mute test has to come first to give its own reason.
    if (!canWrite(user, outgoing.toId))
        return refused(QStringLiteral("会话不存在"), QStringLiteral("Conversation not found"));

    FakeChatState::Post post;
    post.type = outgoing.type;
    post.at = outgoing.at;
    post.ext = outgoing.ext;
    post.sentKeys = outgoing.sentKeys;
    post.clientId = outgoing.clientId;
    // For an upload the URL of the kept file becomes the content, in place of the payload's own.
    const QString content = storeFile ? storeFile() : outgoing.content;
    const auto stored = chat_.postMessage(user.id, outgoing.toId, content, post);
    if (!stored)
        return refused(QStringLiteral("会话不存在"), QStringLiteral("Conversation not found"));
    echo(*stored);
    return answer(FakeReply::ok(chat_.messageMap(*stored, user.id)));
}

bool FakeSendState::canWrite(const FakeUser& user, const QString& toId) const
{
    if (toId.startsWith(FakeChatState::groupPrefix)) {
        const auto group = chat_.group(toId);
        return group && group->members.contains(user.id) && !chat_.isMuted(toId, user.id);
    }
    // A direct message needs a known user other than the sender.
    return toId != user.id && session_.user(toId).has_value();
}

FakeReply FakeSendState::forward(const RecordedRequest& request, const FakeUser& user)
{
    const QJsonObject body = request.json.isObject() ? request.jsonObject() : QJsonObject{};
    const QString msgId = asText(body.value(u"msg_id"));
    QStringList targets;
    for (const QJsonValue& value : asList(body.value(u"user_ids"))) {
        const QString id = asText(value);
        // Repeated targets are dropped, so each one gets a single copy.
        if (!id.isEmpty() && !targets.contains(id))
            targets.append(id);
    }
    if (msgId.isEmpty() || targets.isEmpty())
        return refused(QStringLiteral("参数错误"), QStringLiteral("Invalid request"));
    // The user must take part in the original's conversation; otherwise the message is reported as
    // not found, just like a recalled one.
    const auto seenBy = [this, &user](const FakeChatState::Message& m) {
        if (m.isGroup) {
            const auto group = chat_.group(m.toContactId);
            return group && group->members.contains(user.id);
        }
        return m.fromUserId == user.id || m.toContactId == user.id;
    };
    const auto& all = chat_.messages();
    const auto original = std::find_if(all.cbegin(), all.cend(), [&](const FakeChatState::Message& m) {
        return m.msgId == msgId && !m.undone && seenBy(m);
    });
    if (original == all.cend())
        return refused(QStringLiteral("消息不存在"), QStringLiteral("Message not found"));
    // Copied before posting: every post grows the list the original is in.
    const FakeChatState::Message source = *original;
    int forwarded = 0;
    for (const QString& target : std::as_const(targets)) {
        // A target that cannot be written to is passed over without failing the rest. Of two
        // targets with one closed to the user, one copy is posted and the answer is still ok; the
        // request is refused only when no copy was made.
        if (!canWrite(user, target))
            continue;
        // The copy starts from a fresh Post: the original's client id and mentions are not carried
        // over, "pid" is removed, and "ext" is kept only for types other than text.
        FakeChatState::Post post;
        post.type = source.type;
        if (source.type != u"text")
            post.ext = source.ext;
        post.sentKeys = source.sentKeys;
        post.sentKeys.remove(QLatin1String("pid"));
        if (const auto copy = chat_.postMessage(user.id, target, source.content, post)) {
            echo(*copy);
            ++forwarded;
        }
    }
    if (forwarded == 0)
        return refused(QStringLiteral("会话不存在"), QStringLiteral("Conversation not found"));
    return answer(FakeReply::ok());
}

FakeReply FakeSendState::answer(const FakeReply& reply) const
{
    // Dropping wins over holding. By now the work is done, so the client loses the answer but not
    // the message, and a repeat with the same client id finds it in accept().
    if (dropping_)
        return FakeReply::closeAtOnce();
    return holding_ ? reply.heldUntilReleased() : reply;
}

void FakeSendState::echo(const FakeChatState::Message& message)
{
    if (!echoing_)
        return;
    // The map is built from the sender's point of view, since only the sender's own connections
    // get this frame.
    QJsonObject data = chat_.messageMap(message, message.fromUserId);
    // Puts the client id in place of the map's own "id", so the sending client can match the echo
    // to the message it sent.
    if (!message.clientId.isEmpty())
        data.insert(QLatin1String("id"), message.clientId);
    const QString type = message.isGroup ? QStringLiteral("group") : QStringLiteral("simple");
    for (int connection : session_.connectionsOf(message.fromUserId))
        server_.ws().pushFrame(connection, type, data);
}

std::optional<FakeChatState::Message> FakeSendState::byClientId(const QString& senderId,
                                                                const QString& clientId) const
{
    for (const FakeChatState::Message& message : chat_.messages()) {
        // The sender is compared too, so the same client id used by two users does not mix up
        // their messages.
        if (message.fromUserId == senderId && message.clientId == clientId)
            return message;
    }
    return std::nullopt;
}

void FakeSendState::serveFile(const QString& path, const QByteArray& bytes,
                              const QByteArray& contentType)
{
    files_.insert(path, bytes);
    fileTypes_.insert(path, contentType);
    // The reply is built once and copied into the route, so the route needs neither files_ nor
    // this object to answer.
    const FakeReply served = FakeReply::raw(
        200, bytes, contentType.isEmpty() ? "application/octet-stream" : contentType);
    server_.addRoute(path, [served](const RecordedRequest&) { return served; });
    // Serving a path again replaces its bytes and type above but lists the path only once.
    if (!routes_.contains(path))
        routes_ << path;
}

std::optional<QByteArray> FakeSendState::file(const QString& urlOrPath) const
{
    // A full URL is cut down to its path, in the encoded form, because files_ is keyed by path
    // alone.
    const QString path =
        urlOrPath.startsWith(u'/') ? urlOrPath : QUrl(urlOrPath).path(QUrl::FullyEncoded);
    const auto it = files_.constFind(path);
    return it == files_.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

} // namespace tessaro::test
