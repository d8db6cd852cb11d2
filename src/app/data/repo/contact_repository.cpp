/*
 * Joins the server's friend and group calls to the local contact table. A sync fetches a list,
 * turns its maps into contacts and hands them to the DAO with the kinds they cover; watches on
 * that table feed the list models built by the providers at the end. Deleting a friend or setting
 * a nickname waits for the server's answer before the table changes, whereas rename, remove,
 * setOnline and clear are local only. Server failures are caught in the sync, the pending count
 * and the group half of the forward targets; elsewhere they reach the caller.
 */
#include "data/repo/contact_repository.h"

#include "core/net/api_exception.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "data/api/chat_api.h"
#include "data/api/friend_api.h"
#include "data/db/conversation_dao.h"
#include "data/model/friend_apply.h"
#include "data/repo/contact_list_model.h"
#include "data/repo/pending_apply_count.h"

#include <QSet>

namespace tessaro {

namespace {

const QString kGroupPrefix = QStringLiteral("group-");

QList<Contact> contactsOf(const QList<QJsonObject>& maps)
{
    QList<Contact> contacts;
    contacts.reserve(maps.size());
    for (const QJsonObject& map : maps) {
        Contact contact = Contact::fromServerJson(map);
        // A map that yields no id is dropped, since later patches and deletes address a contact by
        // its id.
        if (!contact.id.isEmpty())
            contacts.append(std::move(contact));
    }
    return contacts;
}

// A numeric id travels as a number, any other as text.
QJsonValue idJson(const QString& id)
{
    return QJsonValue::fromVariant(idValue(id));
}

} // namespace

// Keeps references to all four arguments, which must outlive the repository. The database and the
// clock are kept beside dao_ because setFriendNickname builds a ConversationDao from them.
ContactRepository::ContactRepository(AppDatabase& db, ChatApi& chat, FriendApi& friends,
                                     const Clock& clock)
    : db_(db), chat_(chat), friends_(friends), clock_(clock), dao_(db, clock)
{}

QCoro::Task<> ContactRepository::syncFromServer(std::optional<SessionStamp> session)
{
    // Taken before the first co_await: a stamp read just before the second request could already
    // belong to a later login.
    if (!session)
        session = chat_.sessionStamp();
    // Each half has its own try, so a failed friend request still lets the groups be fetched. Only
    // ApiException is caught; any other exception leaves the call and skips what follows.
    try {
        const QList<QJsonObject> maps = co_await chat_.getFriendList(session);
        // The friend list brings system accounts as well as friends, so both kinds are named here.
        co_await dao_.syncContacts(contactsOf(maps), {ContactDao::kFriend, ContactDao::kSystem});
    } catch (const ApiException& e) {
        logEvent(logtag::contacts, QStringLiteral("好友列表同步失败：") + e.message());
    }
    try {
        const QList<QJsonObject> maps = co_await chat_.getGroupList(session);
        co_await dao_.syncContacts(contactsOf(maps), {ContactDao::kGroup});
    } catch (const ApiException& e) {
        logEvent(logtag::contacts, QStringLiteral("群聊列表同步失败：") + e.message());
    }
}

ContactDao::Watch ContactRepository::watchFriends(ContactDao::OnChange onChange)
{
    return dao_.watchFriends(std::move(onChange));
}

ContactDao::Watch ContactRepository::watchGroups(ContactDao::OnChange onChange)
{
    return dao_.watchGroups(std::move(onChange));
}

ContactDao::Watch ContactRepository::watchSystems(ContactDao::OnChange onChange)
{
    return dao_.watchSystems(std::move(onChange));
}

QCoro::Task<> ContactRepository::upsertFromServer(QJsonObject map)
{
    const Contact contact = Contact::fromServerJson(map);
    if (contact.id.isEmpty())
        co_return;
    co_await dao_.upsertContact(contact);
    logEvent(logtag::contacts, QStringLiteral("新增联系人：") + contact.id +
                                   QStringLiteral("（is_group=") +
                                   QString::number(contact.isGroup) + QStringLiteral("）"));
}

QCoro::Task<> ContactRepository::rename(QString id, QString name)
{
    // Only the name is set, so the patch leaves the contact's other details alone.
    DbContactsCompanion changes;
    changes.displayName = name;
    co_await dao_.patchContact(id, changes);
}

QCoro::Task<> ContactRepository::remove(QString id)
{
    co_await dao_.deleteContact(id);
}

QCoro::Task<> ContactRepository::setOnline(QString id, qint64 online)
{
    DbContactsCompanion changes;
    changes.isOnline = online;
    co_await dao_.patchContact(id, changes);
}

QCoro::Task<> ContactRepository::clear()
{
    co_await dao_.clearContacts();
}

QCoro::Task<QString> ContactRepository::addFriend(QString remark, QString userId)
{
    // Nothing is stored here; the contact's row comes from a sync or from upsertFromServer.
    co_return co_await friends_.add(QJsonObject{{QStringLiteral("user_id"), userId}, {QStringLiteral("remark"), remark}});
}

QCoro::Task<QString> ContactRepository::deleteFriend(QString userId, bool alsoBlock)
{
    // A throw here leaves the method before the local delete, so the contact stays. is_black
    // travels as 1 or 0, not as a JSON boolean.
    const QString message =
        co_await friends_.del(QJsonObject{{QStringLiteral("id"), idJson(userId)}, {QStringLiteral("is_black"), alsoBlock ? 1 : 0}});
    co_await dao_.deleteContact(userId);
    co_return message;
}

QCoro::Task<QString> ContactRepository::setFriendNickname(QString fallbackName, QString friendId,
                                                          QString nickname, QString userId)
{
    // friendId goes to the server, while userId addresses the two local rows; swapping them could
    // rename the wrong row.
    const QString message = co_await friends_.setNickname(
        QJsonObject{{QStringLiteral("friend_id"), idJson(friendId)}, {QStringLiteral("nickname"), nickname}});
    // With an empty nickname and the fallback "Ann", both local rows are named "Ann", though the
    // server was sent the empty nickname.
    const QString name = nickname.isEmpty() ? fallbackName : nickname;
    DbContactsCompanion contactChanges;
    contactChanges.displayName = name;
    co_await dao_.patchContact(userId, contactChanges);
    DbConversationsCompanion conversationChanges;
    conversationChanges.displayName = name;
    // The conversation row holds its own copy of the name. This is a second write, so if it
    // throws, the contact already has the new name.
    co_await ConversationDao(db_, clock_).patchConversation(userId, conversationChanges);
    co_return message;
}

QCoro::Task<UserDetail> ContactRepository::userDetail(QString userId, QString groupId)
{
    QJsonObject body{{QStringLiteral("user_id"), userId}};
    const QString group = groupId.trimmed();
    // The id is sent with its prefix still on: " group-7 " goes out as "group-7", while "42" is
    // left out and the request asks about the user alone.
    if (group.startsWith(kGroupPrefix))
        body.insert(QStringLiteral("group_id"), group);
    co_return UserDetail::fromServerJson(co_await chat_.getUserInfo(body));
}

QCoro::Task<int> ContactRepository::pendingApplyCount()
{
    try {
        // One page is requested and only its rows are counted: with 60 applications waiting, a
        // page of 50 rows gives at most 50.
        const ApiPage page =
            co_await friends_.applyPage(QJsonObject{{QStringLiteral("page"), 1},
                                                    {QStringLiteral("limit"), pendingApplyPageLimit},
                                                    {QStringLiteral("is_mine"), applyTabCode(ApplyTab::received)}});
        co_return countPendingApplies(parseApplyRows(page.rows));
    } catch (const ApiException& e) {
        logEvent(logtag::contacts, QStringLiteral("好友申请数取不到：") + e.message());
    }
    co_return 0;
}

QCoro::Task<QList<ForwardTarget>> ContactRepository::forwardTargets(QString excludeId)
{
    const QList<QJsonObject> friendRows = co_await chat_.getFriendList();
    QList<QJsonObject> groupRows;
    try {
        groupRows = co_await chat_.getGroupList();
    } catch (const ApiException& e) {
        logEvent(logtag::contacts,
                 QStringLiteral("群聊列表取不到，转发候选里少几个群：") + e.message());
    }
    co_return parseForwardTargets(excludeId, friendRows, groupRows);
}

const Provider<ContactRepository> contactRepositoryProvider{
    QStringLiteral("contactRepository"), [](WindowContainer& c) {
        return std::make_unique<ContactRepository>(
            c.read(appDatabaseProvider), c.read(chatApiProvider), c.read(friendApiProvider),
            c.read(clockProvider));
    }};

namespace {

// The watch moves into the list, which keeps it for as long as it follows, so the caller holds no
// handle of its own.
std::unique_ptr<ContactListModel> following(ContactDao::Watch watch)
{
    auto list = std::make_unique<ContactListModel>();
    list->follow(std::move(watch));
    return list;
}

} // namespace

const Provider<ContactListModel> friendListProvider{
    QStringLiteral("friendList"),
    [](WindowContainer& c) { return following(c.read(contactRepositoryProvider).watchFriends()); }};

const Provider<ContactListModel> groupListProvider{
    QStringLiteral("groupList"),
    [](WindowContainer& c) { return following(c.read(contactRepositoryProvider).watchGroups()); }};

const Provider<ContactListModel> systemContactProvider{
    QStringLiteral("systemContacts"),
    [](WindowContainer& c) { return following(c.read(contactRepositoryProvider).watchSystems()); }};

const Provider<PendingApplyCount> pendingApplyCountProvider{
    QStringLiteral("pendingApplyCount"), [](WindowContainer& c) {
        return std::make_unique<PendingApplyCount>(c.read(contactRepositoryProvider));
    }};

} // namespace tessaro
