#pragma once

#include "core/net/session_stamp.h"
#include "core/platform/provider.h"
#include "core/util/clock.h"
#include "data/db/app_database.h"
#include "data/db/contact_dao.h"
#include "data/db/sql_watch.h"
#include "data/model/contact.h"
#include "data/model/forward_target.h"
#include "data/model/user_detail.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace tessaro {

class ChatApi;
class ContactListModel;
class FriendApi;
class PendingApplyCount;

// The local contact table (friends, groups, system accounts) kept in step
// with the server's friend and group lists, and the friend operations, the
// user-detail lookup, the count of pending friend applications and the
// candidates of a forward. The only way screens read or change contacts.
//
// Synchronising never throws for server failures: each half logs and keeps
// its stored rows. The friend operations ask the server first and change the
// store only after it agreed; their failures, and userDetail's, reach the
// caller unchanged.
class ContactRepository {
public:
    static constexpr int pendingApplyPageLimit = 50;

    ContactRepository(AppDatabase& db, ChatApi& chat, FriendApi& friends, const Clock& clock);

    // Friends and system accounts from the friend list, then groups from the
    // group list; either half may fail alone. Both belong to the session of
    // the call's start (or the one given): the group list is not asked once
    // that session ended while the friends were written.
    QCoro::Task<> syncFromServer(std::optional<SessionStamp> session = std::nullopt);

    [[nodiscard]] ContactDao::Watch watchFriends(ContactDao::OnChange onChange = {});
    [[nodiscard]] ContactDao::Watch watchGroups(ContactDao::OnChange onChange = {});
    [[nodiscard]] ContactDao::Watch watchSystems(ContactDao::OnChange onChange = {});

    // One contact the server announced; a map without any id changes nothing.
    QCoro::Task<> upsertFromServer(QJsonObject map);
    QCoro::Task<> rename(QString id, QString name);
    QCoro::Task<> remove(QString id);
    QCoro::Task<> setOnline(QString id, qint64 online);
    QCoro::Task<> clear();

    // Each gives the server's message text.
    QCoro::Task<QString> addFriend(QString remark, QString userId);
    // The contact row goes after the server agreed; the conversation stays.
    QCoro::Task<QString> deleteFriend(QString userId, bool alsoBlock);
    // After the server agreed, the contact and the conversation of the user
    // are named by the nickname, or by the fallback name when it is empty.
    QCoro::Task<QString> setFriendNickname(QString fallbackName, QString friendId, QString nickname,
                                           QString userId);

    // groupId: a "group-" id adds the user's role in that group.
    QCoro::Task<UserDetail> userDetail(QString userId, QString groupId = {});
    // Pending applications among the first page of received ones; 0 when the
    // server cannot be asked.
    QCoro::Task<int> pendingApplyCount();

    // The server's friends, then its groups, as forward targets without the
    // one whose id is excludeId (empty: nobody left out). The store is not
    // read. A failing friend list fails the call; a failing group list is
    // logged and only leaves the groups out.
    QCoro::Task<QList<ForwardTarget>> forwardTargets(QString excludeId);

private:
    AppDatabase& db_;
    ChatApi& chat_;
    FriendApi& friends_;
    const Clock& clock_;
    ContactDao dao_;
};

extern const Provider<ContactRepository> contactRepositoryProvider;
// The stored friends, groups and system accounts, in the store's order,
// following every change.
extern const Provider<ContactListModel> friendListProvider;
extern const Provider<ContactListModel> groupListProvider;
extern const Provider<ContactListModel> systemContactProvider;
// The pending friend applications; screens call refresh() when they start
// showing it and after answering one.
extern const Provider<PendingApplyCount> pendingApplyCountProvider;

} // namespace tessaro
