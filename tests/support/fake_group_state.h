#pragma once

#include "fake_chat_state.h"
#include "fake_reply.h"
#include "kept_layer.h"
#include "recorded_request.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaro {
class Clock;
}

namespace tessaro::test {

class FakeMessagingServer;
class FakeSessionState;
struct FakeUser;

// Group administration on the fake messaging server, over FakeChatState's
// groups (name, owner, members): managers, notices, settings, mutes, blocked
// users, joining, and the codes a user scans to join. It answers the routes
// under "/enterprise/group/" for signed-in users only and refuses, with
// FakeSessionState::refusedCode, what the server refuses: a group that does
// not exist, a user who is not a member, a change only the owner (or a
// manager) may make, a target that is not a member or is the owner.
//
// Like the service, it tells the group's members what changed, on every
// open connection of theirs: "editGroupName" {id, displayName} after a
// rename, "removeUser" {user_id, group_id} after a removal or a leave (the
// member who goes included), "removeGroup" {group_id} after a disbanding,
// and "addGroup" with the group's conversation map to the members a
// creation or an addition brought in. A mute runs as long as its preset
// code says (10 minutes, 1 hour, 3 hours, 1 day), or its day count for a
// custom length; while it runs, the member's messages to the group are
// refused (FakeSendState).
class FakeGroupState final : public QObject, public KeptLayer {
    Q_OBJECT

public:
    static constexpr QStringView groupPath = u"/enterprise/group/";
    // A scanned group code asks the server on this path plus its token.
    static constexpr QStringView codePath = u"/enterprise/scan/";

    struct Mute {
        // Seconds since the epoch.
        qint64 until = 0;
        qint64 days = 0;
        qint64 preset = 0;
    };

    FakeGroupState(FakeMessagingServer& server, FakeSessionState& session, FakeChatState& chat,
                   const Clock& clock, QObject* parent = nullptr);
    ~FakeGroupState() override;

    // Roles as the server numbers them: 1 owner, 2 manager, 3 member; 0 for
    // a user outside the group.
    [[nodiscard]] int roleOf(const QString& groupId, const QString& userId) const;
    void setManager(const QString& groupId, const QString& userId, bool manager);
    [[nodiscard]] QString notice(const QString& groupId) const { return notices_.value(groupId); }
    [[nodiscard]] QJsonObject setting(const QString& groupId) const
    {
        return settings_.value(groupId);
    }
    // Inviting open (the default) or closed: a closed group refuses joining.
    void setInviteOpen(const QString& groupId, bool open);
    [[nodiscard]] std::optional<Mute> mute(const QString& groupId, const QString& userId) const;
    // Fixtures: the notice (also in the group's conversation map) and a mute
    // of that many days from now.
    void setNotice(const QString& groupId, const QString& notice);
    void setMute(const QString& groupId, const QString& userId, qint64 days);
    [[nodiscard]] bool isBlocked(const QString& groupId, const QString& userId) const;
    // A mute that has not run out yet; the send refuses such a member.
    [[nodiscard]] bool isMuted(const QString& groupId, const QString& userId) const;
    // The group part of a user's details as the viewer sees it: the group's
    // name and owner, the viewer's role ("manageRole") and the viewed user's
    // role and mute ("userInfo"); empty when either is outside the group.
    [[nodiscard]] QJsonObject userGroupInfo(const QString& groupId, const QString& viewerId,
                                            const QString& viewedId) const;
    // How often the group's history was cleared.
    [[nodiscard]] int clearCount(const QString& groupId) const { return clears_.value(groupId); }

    // A code inviting to the group on behalf of the inviter; returns the path
    // (codePath + token) the client posts to.
    QString addJoinCode(const QString& groupId, const QString& inviterId);

    // ---- kept across restarts (managers, blocks, mutes, notices, settings
    // and clears, one row; the join codes are not kept)
    [[nodiscard]] std::optional<QByteArray> keptRow(const QString& key) const override;
    [[nodiscard]] std::optional<Restore> readKeptRows(const Rows& rows) override;

private:
    using Handler = FakeReply (FakeGroupState::*)(const QJsonObject&, const FakeUser&);

    void route(const QString& path, Handler handler);
    // The refusal of an action only the group's owner or a manager may take;
    // none when the user may.
    [[nodiscard]] std::optional<FakeReply> refuseUnlessAdmin(const QString& groupId,
                                                             const QString& userId) const;
    // The refusal of an owner's action on another member; none when allowed.
    // ownerTarget: the refusal when the target is the owner.
    [[nodiscard]] std::optional<FakeReply>
    refuseUnlessOwnerOnMember(const QString& groupId, const QString& userId, const QString& target,
                              const QString& ownerTarget) const;
    // {type, data} to every open connection of the users.
    void pushTo(const QStringList& userIds, const QString& type, const QJsonObject& data) const;
    // "addGroup" with the group's conversation map to the users just added.
    void announceJoined(const QString& groupId, const QStringList& userIds) const;
    FakeReply create(const QJsonObject& body, const FakeUser& user);
    FakeReply userList(const QJsonObject& body, const FakeUser& user);
    FakeReply addUsers(const QJsonObject& body, const FakeUser& user);
    FakeReply removeUser(const QJsonObject& body, const FakeUser& user);
    FakeReply disband(const QJsonObject& body, const FakeUser& user);
    FakeReply rename(const QJsonObject& body, const FakeUser& user);
    FakeReply setNotice(const QJsonObject& body, const FakeUser& user);
    FakeReply saveSetting(const QJsonObject& body, const FakeUser& user);
    FakeReply setNoSpeak(const QJsonObject& body, const FakeUser& user);
    FakeReply setManagerRoute(const QJsonObject& body, const FakeUser& user);
    FakeReply changeOwner(const QJsonObject& body, const FakeUser& user);
    FakeReply clearMessage(const QJsonObject& body, const FakeUser& user);
    FakeReply groupInfo(const QJsonObject& body, const FakeUser& user);
    FakeReply joinGroup(const QJsonObject& body, const FakeUser& user);

    // The group's information as a user sees it before and after joining.
    [[nodiscard]] QJsonObject infoMap(const FakeChatState::Group& group,
                                      const QString& viewerId) const;
    [[nodiscard]] QString memberKey(const QString& groupId, const QString& userId) const
    {
        return groupId + u'\n' + userId;
    }

    FakeMessagingServer& server_;
    FakeSessionState& session_;
    FakeChatState& chat_;
    const Clock& clock_;
    QStringList paths_;
    // groupId + "\n" + userId
    QSet<QString> managers_;
    QSet<QString> blocked_;
    QHash<QString, Mute> mutes_;
    QHash<QString, QString> notices_;
    QHash<QString, QJsonObject> settings_;
    QHash<QString, int> clears_;
    int nextCode_ = 1;
};

} // namespace tessaro::test
