#pragma once

#include "fake_chat_state.h"
#include "fake_reply.h"
#include "kept_layer.h"
#include "recorded_request.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tessaro::test {

class FakeMessagingServer;
class FakeSessionState;
struct FakeUser;

// The sending side of the fake messaging server, over FakeChatState's
// messages: a JSON post of a new message and the multipart upload of a
// message with its file (signed-in users only). A new message is stored with
// the sender's client id, answered with the server's copy and pushed to every
// bound connection of the recipients and of the sender (the echo). A post or
// upload that names a client id the sender already used stores nothing new
// and answers the stored copy, so a resend after a lost reply makes no
// duplicate.
//
// The sender's own connections get the copy under the client's id ("id" is
// the client id, "msg_id" the server's), the form in which a server map
// names the sending client's id.
//
// An uploaded file is kept in memory and served (GET, no token) under
// filesPath; the stored message's content is its address.
//
// Besides its type, words, ext and mentions, the stored message keeps what
// else of the payload the service keeps and hands on in every copy: the
// file's "fileName" and "fileSize", the sticker's or file's "file_id" and
// the quoted message's "pid", each when the payload gives it (not empty,
// not 0). The time is the server's own.
//
// A forward ({"msg_id", "user_ids"}) of a message the user can see, not
// recalled, stores one copy in each named conversation (a peer's user id or
// a group id the user may write to), sent as the user, each delivered like
// a new message: to the recipients and, as the echo, to the user's own
// connections, with the original's file name, size and id. A quote stays
// behind with the original. Names the user
// cannot write to are passed over; a forward that reaches none is refused.
//
// A member muted in a group (FakeChatState::isMuted) is refused a message
// to it, in the language the request asks for.
class FakeSendState final : public QObject, public KeptLayer {
    Q_OBJECT

public:
    static constexpr QStringView sendPath = u"/enterprise/im/sendMessage";
    static constexpr QStringView uploadPath = u"/common/upload/uploadFile";
    static constexpr QStringView filesPath = u"/static/upload/";
    static constexpr QStringView forwardPath = u"/enterprise/im/forwardMessage";

    FakeSendState(FakeMessagingServer& server, FakeSessionState& session, FakeChatState& chat,
                  QObject* parent = nullptr);
    ~FakeSendState() override;

    // On: each post or upload is handled (stored, pushed) and then its
    // connection is cut before any reply, as when the socket drops between
    // the send and its answer.
    void setDroppingReplies(bool on) { dropping_ = on; }
    // On: each answer is held until FakeMessagingServer::releaseHeld(), after
    // the message was stored and pushed.
    void setHoldingReplies(bool on) { holding_ = on; }
    // Off: the sender's own connections get no copy (on by default).
    void setEchoing(bool on) { echoing_ = on; }

    // The stored message the sender sent under that client id.
    [[nodiscard]] std::optional<FakeChatState::Message> byClientId(const QString& senderId,
                                                                   const QString& clientId) const;
    // The bytes of an uploaded file by its address or path; none when unknown.
    [[nodiscard]] std::optional<QByteArray> file(const QString& urlOrPath) const;

    // ---- kept across restarts: a row per uploaded file, one for the next number
    [[nodiscard]] Rows keptRows() const override;
    [[nodiscard]] std::optional<QByteArray> keptRow(const QString& key) const override;
    [[nodiscard]] std::optional<Restore> readKeptRows(const Rows& rows) override;

private:
    struct Outgoing {
        QString clientId;
        QString toId;
        QString type;
        QString content;
        QJsonObject ext;
        QStringList at;
        QJsonObject sentKeys;
    };

    [[nodiscard]] FakeReply post(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply upload(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply forward(const RecordedRequest& request, const FakeUser& user);
    // The user may write to the conversation: a group they are in and are not
    // muted in, or another known user.
    [[nodiscard]] bool canWrite(const FakeUser& user, const QString& toId) const;
    // Stores and pushes the message, or finds the one stored under its client id.
    [[nodiscard]] FakeReply accept(const Outgoing& outgoing, const FakeUser& user,
                                   const std::function<QString()>& storeFile);
    [[nodiscard]] FakeReply answer(const FakeReply& reply) const;
    void echo(const FakeChatState::Message& message);
    // Keeps the file's bytes and serves them under the path.
    void serveFile(const QString& path, const QByteArray& bytes, const QByteArray& contentType);
    void keptFileChanged(const QString& path) const;
    [[nodiscard]] static Outgoing outgoingOf(const QJsonObject& payload);

    FakeMessagingServer& server_;
    FakeSessionState& session_;
    FakeChatState& chat_;
    bool dropping_ = false;
    bool holding_ = false;
    bool echoing_ = true;
    // path -> bytes
    QHash<QString, QByteArray> files_;
    // path -> the content type it is served with
    QHash<QString, QByteArray> fileTypes_;
    int nextFile_ = 1;
    QStringList routes_;
};

} // namespace tessaro::test
