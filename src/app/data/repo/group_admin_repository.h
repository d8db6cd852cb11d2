#pragma once

#include "core/net/session_stamp.h"
#include "data/model/group_join_info.h"
#include "data/model/group_member.h"
#include "data/model/no_speak.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tessaro {

class AppDatabase;
class Clock;
class ContactRepository;
class ConversationRepository;
class GroupApi;

// Every administrative operation on a group. The server always goes first:
// the local store changes only after it accepted, so a refusal (which
// reaches the caller unchanged, after the client's notice) leaves the store
// as it was.
//
// A group the user creates or joins is registered: its contact row, its
// conversation row, and the binding of the window's real-time client to the
// group so its frames arrive. A group the user leaves or disbands is
// forgotten: the contact row, then the conversation with its messages.
//
// Members live on the server only, so every view that lists them hears of
// a change this window made through membersChanged and loads them again.
class GroupAdminRepository : public QObject {
    Q_OBJECT

public:
    // Binds the window's real-time client to a group.
    using BindGroup = std::function<QCoro::Task<>(QString groupId)>;

    GroupAdminRepository(GroupApi& api, AppDatabase& db, const Clock& clock,
                         ConversationRepository& conversations, ContactRepository& contacts,
                         BindGroup bind);

    // Every member, the user included; total is the server's count, or the
    // number of rows when it sent none.
    QCoro::Task<GroupMemberList> members(QString groupId);

    // The new group's id. No users: BusinessException 400 without a request;
    // a reply without an id: UnknownApiException, nothing stored.
    QCoro::Task<QString> createGroup(QStringList userIds);
    QCoro::Task<> addMembers(QString groupId, QStringList userIds);
    QCoro::Task<> removeMember(QString groupId, bool alsoBlock, QString userId);
    QCoro::Task<> quit(QString groupId, QString myUserId);
    QCoro::Task<> disband(QString groupId);
    QCoro::Task<> rename(QString groupId, QString name);
    // Written into the stored conversation's extra when there is one.
    QCoro::Task<> setNotice(QString groupId, QString notice);
    QCoro::Task<> saveSettings(QString groupId, QJsonObject setting);
    // No choice lifts the mute.
    QCoro::Task<> muteMember(std::optional<NoSpeakChoice> choice, QString groupId, QString userId);
    // role 2 makes a manager, 3 takes it back.
    QCoro::Task<> setManager(QString groupId, qint64 role, QString userId);
    QCoro::Task<> changeOwner(QString groupId, QString userId);
    // Then every stored message of the group goes. With a session: not
    // sent once that session has ended (work that cleared the store first).
    QCoro::Task<> clearMessages(QString groupId,
                                std::optional<SessionStamp> session = std::nullopt);

    // What a group shows before joining. notify false: a failure raises no
    // notice (the page already shows what came with a scanned code).
    QCoro::Task<GroupJoinInfo> joinInfo(QString groupId, bool notify = true);
    // group: the map the page built ({id, displayName, avatar}).
    QCoro::Task<> join(QString groupId, QJsonObject group, QString inviteUid);

signals:
    // The server accepted a removal, a mute, a role or an owner change in the
    // group. An addition tells the page that asked for it (the picker's
    // requester) instead.
    void membersChanged(const QString& groupId);

private:
    // The binding belongs to the session the creation or joining began in.
    QCoro::Task<> registerGroup(QJsonObject group, SessionStamp session);
    QCoro::Task<> forgetGroup(QString groupId);

    GroupApi& api_;
    AppDatabase& db_;
    const Clock& clock_;
    ConversationRepository& conversations_;
    ContactRepository& contacts_;
    BindGroup bind_;
};

} // namespace tessaro
