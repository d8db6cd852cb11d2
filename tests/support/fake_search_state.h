#pragma once

#include "fake_chat_state.h"
#include "fake_reply.h"
#include "recorded_request.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace tessaro::test {

class FakeMessagingServer;
class FakeSessionState;
struct FakeUser;

// The search side of the fake messaging server, over FakeSessionState's users
// and FakeChatState's messages: the user search, a user's details with the
// conversation map the client opens a chat from, the history search of one
// conversation and the context of one message, all for a signed-in user
// only.
//
// The history search shares its path with the paged history: this fixture
// takes the path over, answers requests that carry "keywords" and hands the
// others to the chat state. Make it after the chat state; when it goes first,
// the chat state gets its path back.
class FakeSearchState final : public QObject {
    Q_OBJECT

public:
    static constexpr QStringView searchUserPath = u"/enterprise/im/searchUser";
    static constexpr QStringView userInfoPath = u"/enterprise/im/getUserInfo";
    static constexpr QStringView contextPath = u"/enterprise/im/getMessageContext";
    static constexpr QStringView messageListPath = FakeChatState::messageListPath;
    // The page size of a history search that names none, and the most one page holds.
    static constexpr int defaultPageSize = 10;
    static constexpr int maxPageSize = 100;
    // How many messages a context answer holds on each side of its message.
    static constexpr int contextSpan = 5;

    FakeSearchState(FakeMessagingServer& server, FakeSessionState& session, FakeChatState& chat,
                    QObject* parent = nullptr);
    ~FakeSearchState() override;

    // What a user's details say about a group they were opened from
    // (group id, viewer, viewed user); without one they say nothing.
    using GroupInfoSource =
        std::function<QJsonObject(const QString&, const QString&, const QString&)>;
    void setGroupInfoSource(GroupInfoSource source) { groupInfo_ = std::move(source); }
    // The details of this user wait until the server releases its held
    // replies; off again with false.
    void holdUserInfo(const QString& userId, bool on = true)
    {
        if (on)
            heldUsers_.insert(userId);
        else
            heldUsers_.remove(userId);
    }

private:
    [[nodiscard]] FakeReply searchUser(const RecordedRequest& request, const FakeUser& user) const;
    [[nodiscard]] FakeReply userInfo(const RecordedRequest& request, const FakeUser& user) const;
    [[nodiscard]] FakeReply messageList(const RecordedRequest& request, const FakeUser& user) const;
    [[nodiscard]] FakeReply recordSearch(const RecordedRequest& request,
                                         const FakeUser& user) const;
    [[nodiscard]] FakeReply context(const RecordedRequest& request, const FakeUser& user) const;

    // Whether the user takes part in the conversation the message belongs to.
    [[nodiscard]] bool sees(const QString& userId, const FakeChatState::Message& message) const;
    // The messages of the conversation the user knows by that id (a peer's
    // user id or a group id), oldest first; none when the user may not see it.
    [[nodiscard]] std::optional<QList<FakeChatState::Message>>
    conversation(const QString& userId, const QString& conversationId) const;

    FakeMessagingServer& server_;
    QPointer<FakeSessionState> session_;
    QPointer<FakeChatState> chat_;
    QStringList paths_;
    GroupInfoSource groupInfo_;
    QSet<QString> heldUsers_;
};

} // namespace tessaro::test
