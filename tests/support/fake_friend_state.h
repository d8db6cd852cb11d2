#pragma once

#include "fake_reply.h"
#include "kept_layer.h"
#include "recorded_request.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace tessaro::test {

class FakeChatState;
class FakeMessagingServer;
class FakeSessionState;
struct FakeUser;

// Friend applications on the fake messaging server, on top of the users of
// FakeSessionState and the friendships of FakeChatState. It answers the
// application list (the user's received or own applications, newest first,
// paged), the answer to an application and a new application, for a
// signed-in user only. Accepting makes the two users friends in the chat
// state; an unknown application, someone else's, one already answered or a
// status other than 0 and 1 is refused with FakeSessionState::refusedCode
// and changes nothing.
class FakeFriendState final : public QObject, public KeptLayer {
    Q_OBJECT

public:
    static constexpr QStringView indexPath = u"/enterprise/friend/index";
    static constexpr QStringView updatePath = u"/enterprise/friend/update";
    static constexpr QStringView addPath = u"/enterprise/friend/add";
    static constexpr QStringView delPath = u"/enterprise/friend/del";
    static constexpr QStringView nicknamePath = u"/enterprise/friend/setNickname";

    // The page size when a request names none, and the most one page holds.
    static constexpr int defaultPageSize = 10;
    static constexpr int maxPageSize = 100;

    static constexpr int refusedStatus = 0;
    static constexpr int acceptedStatus = 1;
    static constexpr int pendingStatus = 2;

    struct Apply {
        qint64 id = 0;
        QString fromUserId;
        QString toUserId;
        QString remark;
        int status = pendingStatus;
    };

    FakeFriendState(FakeMessagingServer& server, FakeSessionState& session, FakeChatState& chat,
                    QObject* parent = nullptr);
    ~FakeFriendState() override;

    // A pending application from one known user to another; its id, or 0
    // when either user is unknown or both are the same.
    qint64 apply(const QString& fromUserId, const QString& toUserId, const QString& remark = {});
    [[nodiscard]] std::optional<Apply> application(qint64 id) const;
    [[nodiscard]] const QList<Apply>& applications() const { return applies_; }
    // The receiver answers a pending application, as its update route does:
    // accepting makes the two friends. False for an unknown or answered one.
    bool answer(qint64 id, bool accept);
    // The pending applications the user received.
    [[nodiscard]] int pendingCount(const QString& userId) const;
    // Users the owner put on the blacklist when deleting them.
    [[nodiscard]] QStringList blockedBy(const QString& ownerId) const
    {
        return blocked_.value(ownerId);
    }

    // ---- kept across restarts (applications and blacklists, one row)
    [[nodiscard]] std::optional<QByteArray> keptRow(const QString& key) const override;
    [[nodiscard]] std::optional<Restore> readKeptRows(const Rows& rows) override;

signals:
    // A new pending application (its id, sender and receiver).
    void applied(qint64 id, const QString& fromUserId, const QString& toUserId);

private:
    [[nodiscard]] FakeReply index(const RecordedRequest& request, const FakeUser& user) const;
    [[nodiscard]] FakeReply update(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply add(const RecordedRequest& request, const FakeUser& user);
    // Ends a friendship ("id": the friend's user id; "is_black" 1 blocks).
    [[nodiscard]] FakeReply del(const RecordedRequest& request, const FakeUser& user);
    // The remark name of a friend ("friend_id": the friend's user id).
    [[nodiscard]] FakeReply setNickname(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] QJsonObject userBlock(const QString& userId) const;

    FakeMessagingServer& server_;
    FakeSessionState& session_;
    FakeChatState& chat_;
    QList<Apply> applies_;
    QHash<QString, QStringList> blocked_;
    qint64 nextId_ = 501;
    QStringList paths_;
};

} // namespace tessaro::test
