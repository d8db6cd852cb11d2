#pragma once

#include "fake_reply.h"
#include "kept_layer.h"
#include "recorded_request.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tessaro::test {

class FakeChatState;
class FakeMessagingServer;
class FakeSessionState;
struct FakeUser;

// Each user's own settings of their conversations on the fake messaging
// server: pinned, muted, and chats the user deleted. It answers the pin, mute
// and delete routes (signed-in users only) and shapes the conversation list
// of FakeChatState with them: a pinned or muted conversation is listed so,
// and a deleted chat leaves the user's list until a newer message arrives in
// it. Deleting a chat also marks it read and forgets its pin and mute.
//
// Create it after the chat state and destroy it first.
class FakeConversationSettings final : public KeptLayer {
public:
    static constexpr QStringView setChatTopPath = u"/enterprise/im/setChatTop";
    static constexpr QStringView isNoticePath = u"/enterprise/im/isNotice";
    static constexpr QStringView delChatPath = u"/enterprise/im/delChat";

    FakeConversationSettings(FakeMessagingServer& server, FakeSessionState& session,
                             FakeChatState& chats);
    ~FakeConversationSettings();
    FakeConversationSettings(const FakeConversationSettings&) = delete;
    FakeConversationSettings& operator=(const FakeConversationSettings&) = delete;

    [[nodiscard]] bool isTop(const QString& userId, const QString& conversationId) const;
    // Notifications are on unless the user muted the conversation.
    [[nodiscard]] bool isNotice(const QString& userId, const QString& conversationId) const;
    // The ids of the user's conversation list as the server answers it.
    [[nodiscard]] QStringList listedIds(const QString& userId) const;

    // Fixtures: the user's pin or mute of a conversation, as if set by a
    // request of theirs.
    void setTop(const QString& userId, const QString& conversationId, bool pinned);
    void setMuted(const QString& userId, const QString& conversationId, bool muted);

    // The next request to one of these routes is refused with the business
    // code FakeSessionState::refusedCode and `message`; nothing changes.
    void refuseNext(QStringView path, const QString& message);

    // ---- kept across restarts (pins, mutes and deleted chats, one row)
    [[nodiscard]] std::optional<QByteArray> keptRow(const QString& key) const override;
    [[nodiscard]] std::optional<Restore> readKeptRows(const Rows& rows) override;

private:
    [[nodiscard]] FakeReply setTop(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply setNotice(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply deleteChat(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] QJsonArray view(const QString& userId, const QJsonArray& list) const;
    // The user may keep settings for a conversation of that id.
    [[nodiscard]] bool knows(const QString& userId, const QString& conversationId) const;
    // The id of the newest message the user sees in the conversation; 0 when none.
    [[nodiscard]] qint64 newestMessage(const QString& userId, const QString& conversationId) const;

    FakeMessagingServer& server_;
    FakeSessionState& session_;
    FakeChatState& chats_;
    // user + "\n" + conversation id
    QSet<QString> pinned_;
    QSet<QString> muted_;
    // user + "\n" + conversation id -> the newest message id when the chat was deleted.
    QHash<QString, qint64> deletedAt_;
    // path -> the message of the refusal the next request gets.
    QHash<QString, QString> refuseNext_;
    QStringList paths_;
};

} // namespace tessaro::test
