/*
 * Presents one user, optionally as a member of a group, and runs the actions offered on them.
 * Labels, role and actions are worked out from load_ on each read instead of being stored, so a
 * single changed signal refreshes them together. Actions that have to wait run as spawned
 * coroutines: they copy what they need, and those that put a question check afterwards that the
 * page still shows the same subject. A change of user or group outdates the load in progress.
 * Successful changes to a member's role or mute end in a new load, while deleting a friend or
 * removing a member ends in leaving the page.
 */
#include "features/people/user_detail_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/net/api_exception.h"
#include "core/platform/window_container.h"
#include "core/router/route_location.h"
#include "core/store/session_store.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/group_admin_repository.h"
#include "features/chat/chat_call_entry.h"

namespace tessaro {

namespace {
const QString kUserDetailTag = QStringLiteral("[用户详情]");

qint64 userInfoNumber(const QJsonObject& groupInfo, QStringView key)
{
    // A missing userInfo needs no check, since toObject() then gives an empty object and value()
    // an undefined value. The number may come as text or as a number: " 2 ", "2" and 2 all give 2.
    // A missing key, unreadable text or another type gives 0.
    const QJsonValue v = groupInfo.value(u"userInfo").toObject().value(key);
    if (v.isString())
        return v.toString().trimmed().toLongLong();
    return v.isDouble() ? qint64(v.toDouble()) : 0;
}
} // namespace

UserDetailPageModel::UserDetailPageModel(QObject* parent) : QObject(parent) {}

void UserDetailPageModel::setServices(PeopleServices services)
{
    // Meant to be called once per page, as each call adds the connections below again.
    services_ = std::move(services);
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit changed();
        });
    // The offered actions follow the server's configuration and the user.
    if (services_.session)
        connect(services_.session, &SessionStore::stateChanged, this, &UserDetailPageModel::changed);
    // A saved remark shows at once.
    if (services_.friendResults)
        connect(services_.friendResults, &FriendDataResults::finished, this,
                [this](const QString& id, bool saved) {
                    // The results object is shared by the window, so a result for another user can
                    // arrive here and has to be ignored.
                    if (saved && id == userId_)
                        spawn(load(), kUserDetailTag);
                });
    emit changed();
}

void UserDetailPageModel::componentComplete()
{
    if (services_.contacts)
        return;
    std::optional<PeopleServices> services = windowServices<PeopleServices>(this, kUserDetailTag);
    if (!services)
        return;
    // The sheets are matched by position and share one type, so a swapped pair would still compile
    // and show the wrong question. The order is call, delete, mute, remove.
    services->askThrough(*detail::windowContainerOf(this), this,
                         PeopleSheets{view_, callSheet_, deleteSheet_, noSpeakSheet_, removeSheet_});
    setServices(std::move(*services));
}

QString UserDetailPageModel::t(const QString& key) const
{
    return services_.basics.text(key);
}

QString UserDetailPageModel::tr(const QString& key) const
{
    return t(key);
}

QString UserDetailPageModel::myId() const
{
    // Empty while there is no session or no signed-in user, so callers compare against an empty id
    // in that case.
    if (!services_.session || !services_.session->state().user)
        return {};
    return services_.session->state().user->id;
}

void UserDetailPageModel::toast(const QString& text) const
{
    // Empty texts are skipped here, so a server message can be passed on without a check.
    if (!text.isEmpty() && services_.basics.toast)
        services_.basics.toast(text);
}

void UserDetailPageModel::fail(const QString& step, const QString& message) const
{
    // The step goes to the log only; the user sees the bare message.
    logEvent(kUserDetailTag, step + message);
    toast(message);
}

bool UserDetailPageModel::circleAvatar() const
{
    return services_.session && services_.session->state().setting.circleAvatar;
}

void UserDetailPageModel::setUserId(const QString& id)
{
    if (id == userId_)
        return;
    userId_ = id;
    subjectChanged();
}

void UserDetailPageModel::setGroupId(const QString& id)
{
    if (id == groupId_)
        return;
    groupId_ = id;
    subjectChanged();
}

void UserDetailPageModel::subjectChanged()
{
    // What was shown belongs to the previous subject: no action may reach it.
    load_.detail.reset();
    // A load in progress compares its own number with latest when it answers. If it holds 4, this
    // makes latest 5 and its answer is dropped, even when no new load follows below.
    ++load_.latest;
    load_.loading = true;
    load_.failed = false;
    load_.errorText.clear();
    emit changed();
    // Before the first frame a change is only stored. Setting the user and then the group while
    // the page is being built therefore costs one request, not two.
    if (started_)
        spawn(load(), kUserDetailTag);
}

void UserDetailPageModel::firstFrameShown()
{
    if (started_)
        return;
    started_ = true;
    spawn(load(), kUserDetailTag);
}

void UserDetailPageModel::reload()
{
    spawn(load(), kUserDetailTag);
}

QCoro::Task<> UserDetailPageModel::load()
{
    co_await loadUserDetail(this, load_, services_.contacts, userId_, groupId_, kUserDetailTag,
                            [this] { emit changed(); });
}

bool UserDetailPageModel::shown() const
{
    return load_.shown();
}

bool UserDetailPageModel::stillShows(const QString& id) const
{
    // Also false while a reload is in progress, because shown() requires loading to have ended. An
    // action confirmed at that moment is given up.
    return shown() && load_.detail->id == id;
}

QString UserDetailPageModel::name() const
{
    // This and the getters below read detail without asking shown(), so their texts stay in place
    // while the same user is reloaded.
    return load_.detail ? load_.detail->displayName() : QString();
}

QString UserDetailPageModel::account() const
{
    return load_.detail ? load_.detail->account : QString();
}

QString UserDetailPageModel::avatar() const
{
    return load_.detail ? load_.detail->avatar : QString();
}

QString UserDetailPageModel::location() const
{
    return load_.detail ? load_.detail->location : QString();
}

UserDetailActions UserDetailPageModel::actions() const
{
    // Until both the details and the session are there, the caller gets default-constructed
    // actions.
    if (!shown() || !services_.session)
        return {};
    const GlobalConfig& config = services_.session->state().config;
    return userDetailActionsOf(*load_.detail, myId(), config.sysInfo.runMode,
                               config.chatInfo.simpleChat == 1, config.chatInfo.webrtc == 1);
}

bool UserDetailPageModel::showFriendData() const
{
    // shown() has to come first: it guarantees that load_.detail holds a value for the tests after
    // it.
    return shown() && services_.session && services_.session->state().config.sysInfo.runMode == 2 &&
           load_.detail->isFriend() && load_.detail->id != myId();
}

std::optional<UserGroupManageBlock> UserDetailPageModel::groupBlock() const
{
    // A value returned from here implies shown(), and the group actions rely on that when they
    // read load_.detail after checking groupBlock() alone.
    if (!shown() || groupId_.isEmpty() || !services_.clock)
        return std::nullopt;
    return userGroupManageBlockOf(load_.detail->groupInfo, myId(), load_.detail->id, *services_.clock);
}

QString UserDetailPageModel::groupName() const
{
    const auto block = groupBlock();
    return block ? block->name : QString();
}

QString UserDetailPageModel::roleLabel() const
{
    const auto block = groupBlock();
    if (!block || block->roleLabelKeyOrEmpty().isEmpty())
        return {};
    return t(block->roleLabelKeyOrEmpty());
}

int UserDetailPageModel::role() const
{
    const auto block = groupBlock();
    // 0 stands for having no group block.
    return block ? int(block->role) : 0;
}

QString UserDetailPageModel::mutedLabel() const
{
    const auto block = groupBlock();
    return block ? block->muted : QString();
}

bool UserDetailPageModel::isManager() const
{
    const auto block = groupBlock();
    return block && block->manager;
}

bool UserDetailPageModel::iOwnGroup() const
{
    const auto block = groupBlock();
    return block && block->owner;
}

void UserDetailPageModel::previewAvatar()
{
    if (!shown() || load_.detail->avatar.isEmpty() || !services_.previewImages)
        return;
    services_.previewImages({load_.detail->avatar}, 0);
}

void UserDetailPageModel::sendMessage()
{
    spawn(runSendMessage(), kUserDetailTag);
}

QCoro::Task<> UserDetailPageModel::runSendMessage()
{
    if (!shown() || !services_.conversations)
        co_return;
    OwnerGuard guard(this);
    // The copy keeps the action on the user who was shown when it began, even if the page moves to
    // another one during the wait.
    const UserDetail detail = *load_.detail;
    co_await guard(services_.conversations->ensureFromContact(detail.toContact()));
    // Pushed only after ensureFromContact has finished; if that throws, the page stays where it
    // is.
    services_.basics.push(
        routeLocationOf(QStringLiteral("/message/chat"), {{QStringLiteral("id"), detail.id}}));
}

void UserDetailPageModel::openCallSheet()
{
    spawn(runCall(), kUserDetailTag);
}

QCoro::Task<> UserDetailPageModel::runCall()
{
    if (!shown() || !services_.asks.callType)
        co_return;
    OwnerGuard guard(this);
    const UserDetail detail = *load_.detail;
    const std::optional<bool> video = co_await guard(services_.asks.callType());
    // This tests whether there is an answer, not its value: false means a voice call and goes on.
    if (!video || !stillShows(detail.id))
        co_return;
    // A running group call refuses before anything is asked of the system.
    if (!services_.calls || services_.calls->groupCallBusy()) {
        toast(t(QStringLiteral("group.callBusy")));
        co_return;
    }
    // Asked only now because the permissions depend on the kind of call just chosen.
    if (services_.callPermissions && !co_await guard(services_.callPermissions(*video)))
        co_return;
    if (services_.remindFullScreen)
        co_await guard(services_.remindFullScreen());
    // The session is a weak pointer and may have gone during the waits above. Reading its
    // configuration here also gives the call the settings that hold now, not those from when the
    // sheet opened.
    if (!services_.session)
        co_return;
    const ChatInfo& chat = services_.session->state().config.chatInfo;
    ChatCallRequest request;
    request.avatar = detail.avatar;
    request.peerId = detail.id;
    request.peerName = detail.name;
    request.simpleChat = chat.simpleChat == 1;
    request.type = *video ? 1 : 0;
    request.webrtc = chat.webrtc == 1;
    // Nothing on the page is used after this wait, so it goes without the guard.
    co_await services_.calls->start(request);
}

void UserDetailPageModel::callPhone()
{
    if (!shown() || !services_.openUrl)
        return;
    // Built from parts, so an account can never add a scheme, host or query.
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    // An account of " 1234 " gives "tel:1234".
    url.setPath(load_.detail->account.trimmed());
    try {
        // A false return is only logged, while an exception also shows a toast.
        if (!services_.openUrl(url))
            logEvent(kUserDetailTag, QStringLiteral("拨号盘没打开：") + url.toString());
    } catch (const std::exception& e) {
        logEvent(kUserDetailTag, QStringLiteral("拨号失败：") + QString::fromUtf8(e.what()));
        toast(t(QStringLiteral("common.notAuth")));
    }
}

void UserDetailPageModel::addFriend()
{
    spawn(runAddFriend(), kUserDetailTag);
}

QCoro::Task<> UserDetailPageModel::runAddFriend()
{
    if (!shown() || !services_.asks.text || !services_.contacts)
        co_return;
    OwnerGuard guard(this);
    const QString id = load_.detail->id;
    const std::optional<QString> remark =
        co_await guard(services_.asks.text(QString(), t(QStringLiteral("friend.inputVerify"))));
    if (!remark || !stillShows(id))
        co_return;
    // Unlike a friend's remark, where an empty text clears it, a request needs some text, so an
    // empty one is refused before any call.
    if (remark->isEmpty()) {
        toast(t(QStringLiteral("friend.inputRemark")));
        co_return;
    }
    try {
        toast(co_await guard(services_.contacts->addFriend(*remark, id)));
    } catch (const ApiException& e) {
        fail(QStringLiteral("加好友失败："), e.message());
    }
}

void UserDetailPageModel::deleteFriend()
{
    spawn(runDeleteFriend(), kUserDetailTag);
}

QCoro::Task<> UserDetailPageModel::runDeleteFriend()
{
    if (!shown() || !services_.asks.deleteFriend || !services_.contacts)
        co_return;
    OwnerGuard guard(this);
    const QString id = load_.detail->id;
    const std::optional<bool> block = co_await guard(services_.asks.deleteFriend());
    // Only a missing answer stops the deletion; false still deletes, without the blacklist.
    if (!block || !stillShows(id))
        co_return;
    try {
        toast(co_await guard(services_.contacts->deleteFriend(id, *block)));
    } catch (const ApiException& e) {
        fail(QStringLiteral("删好友失败："), e.message());
        co_return;
    }
    // Reached only after a successful deletion. An embedded page leaves closing to whoever listens
    // to closeRequested, and the router is not touched.
    if (embedded_)
        emit closeRequested();
    else if (services_.pop)
        services_.pop();
}

void UserDetailPageModel::openFriendData()
{
    if (!shown())
        return;
    // The outcome does not come back from this push; it arrives through the friendResults
    // connection made in setServices.
    services_.basics.push(routeLocationOf(QStringLiteral("/contacts/detail/friend"),
                                          {{QStringLiteral("id"), load_.detail->id}}));
}

void UserDetailPageModel::toggleGroupManager()
{
    spawn(runToggleGroupManager(), kUserDetailTag);
}

QCoro::Task<> UserDetailPageModel::runToggleGroupManager()
{
    if (!groupBlock() || !services_.groups || !services_.asks.confirm)
        co_return;
    OwnerGuard guard(this);
    const QString id = load_.detail->id;
    const QString group = groupId_;
    // Read once before the question, so that the text shown and the change sent agree. Role 2 asks
    // cancelManageTips and then sends 3; any other role asks setManageTips and sends 2.
    const bool manager = userInfoNumber(load_.detail->groupInfo, u"role") == 2;
    const bool sure = co_await guard(services_.asks.confirm(
        t(manager ? QStringLiteral("group.cancelManageTips") : QStringLiteral("group.setManageTips"))));
    // stillShows() compares only the user, so the group needs its own check: the same person may
    // by now be shown as a member of another group.
    if (!sure || !stillShows(id) || group != groupId_)
        co_return;
    try {
        co_await guard(services_.groups->setManager(group, manager ? 3 : 2, id));
    } catch (const ApiException& e) {
        fail(QStringLiteral("设置管理员失败："), e.message());
        co_return;
    }
    // The new role is not written into load_ by hand; the reload brings it, along with the labels
    // that depend on it.
    co_await load();
}

void UserDetailPageModel::muteGroupMember()
{
    spawn(runMuteGroupMember(), kUserDetailTag);
}

QCoro::Task<> UserDetailPageModel::runMuteGroupMember()
{
    if (!groupBlock() || !services_.groups || !services_.asks.noSpeak)
        co_return;
    OwnerGuard guard(this);
    const QString id = load_.detail->id;
    const QString group = groupId_;
    const qint64 days = userInfoNumber(load_.detail->groupInfo, u"no_speak_day");
    // Nothing has been awaited since the check at the top, so groupBlock() still has a value here.
    // A non-empty label is what counts as muted.
    const bool muted = !groupBlock()->muted.isEmpty();
    const auto choice = co_await guard(services_.asks.noSpeak(days, muted));
    if (!choice || !stillShows(id) || group != groupId_)
        co_return;
    try {
        // *choice can be empty, which lifts the mute; a dismissed sheet has already returned
        // above.
        co_await guard(services_.groups->muteMember(*choice, group, id));
    } catch (const ApiException& e) {
        fail(QStringLiteral("禁言失败："), e.message());
        co_return;
    }
    co_await load();
}

void UserDetailPageModel::removeFromGroup()
{
    spawn(runRemoveFromGroup(), kUserDetailTag);
}

QCoro::Task<> UserDetailPageModel::runRemoveFromGroup()
{
    if (!groupBlock() || !services_.groups || !services_.asks.removeMember)
        co_return;
    OwnerGuard guard(this);
    const QString id = load_.detail->id;
    const QString group = groupId_;
    const std::optional<bool> block = co_await guard(services_.asks.removeMember());
    if (!block || !stillShows(id) || group != groupId_)
        co_return;
    try {
        co_await guard(services_.groups->removeMember(group, *block, id));
    } catch (const ApiException& e) {
        fail(QStringLiteral("移出群聊失败："), e.message());
        co_return;
    }
    // The membership shown here has ended, so the page is left instead of being reloaded as after
    // the other group actions.
    if (services_.pop)
        services_.pop();
}

} // namespace tessaro
