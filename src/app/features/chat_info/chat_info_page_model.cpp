/*
 * Drives the information page of one conversation: it follows the stored row, loads a group's
 * members and runs the page's actions. Nothing is loaded until setServices() has run; after that
 * each change of id or kind goes through restart(), which clears the old subject, watches the new
 * row and schedules the member load. memberRequest_ numbers the loads so that late answers are
 * recognised and dropped. Actions that ask the user first remember the conversation id and compare
 * it after the dialog, since the page may show another subject by then.
 */
#include "features/chat_info/chat_info_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/net/api_exception.h"
#include "core/router/app_router.h"
#include "core/router/route_location.h"
#include "core/store/cleared_chats_store.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/chat_background_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/group_admin_repository.h"
#include "data/repo/message_repository.h"
#include "data/repo/stored_history_clear.h"
#include "features/chat_info/group_settings_draft.h"

#include <QTimer>

namespace tessaro {

namespace {
const QString kChatInfoTag = QStringLiteral("[聊天信息]");
} // namespace

ChatInfoPageModel::ChatInfoPageModel(QObject* parent) : QObject(parent) {}

ChatInfoPageModel::~ChatInfoPageModel() = default;

void ChatInfoPageModel::setServices(ChatInfoServices services)
{
    services_ = std::move(services);
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit revisionChanged();
            emit changed();
        });
    if (services_.backgrounds)
        connect(services_.backgrounds, &ChatBackgroundRepository::revisionChanged, this,
                &ChatInfoPageModel::backgroundChanged);
    // A member removed (or muted, or given a role) on the members page or a
    // profile while this page stays open under it, as the side panel does.
    if (services_.groups)
        connect(services_.groups, &GroupAdminRepository::membersChanged, this,
                [this](const QString& groupId) {
                    if (groupId == conversationId_)
                        spawn(loadMembers(), QStringLiteral("chatInfo.members"));
                });
    // restart() returns at once until this is set, so it has to come before the call below.
    completed_ = true;
    // Texts read before the services came were keys.
    ++revision_;
    emit revisionChanged();
    restart();
}

void ChatInfoPageModel::componentComplete()
{
    // A caller that already handed over services through setServices() keeps them; otherwise they
    // are looked up from the window. If none are found the model stays idle.
    if (completed_)
        return;
    if (std::optional<ChatInfoServices> services = windowServices<ChatInfoServices>(this, kChatInfoTag))
        setServices(std::move(*services));
}

// Before the services arrive this just records the id, and setServices() does the first restart.
// Setting id and kind in one turn restarts twice, but the first scheduled load finds its number
// outdated and does nothing.
void ChatInfoPageModel::setConversationId(const QString& id)
{
    if (id == conversationId_)
        return;
    conversationId_ = id;
    emit subjectChanged();
    restart();
}

void ChatInfoPageModel::setIsGroup(int kind)
{
    if (kind == isGroup_)
        return;
    isGroup_ = kind;
    emit subjectChanged();
    restart();
}

void ChatInfoPageModel::setContext(QQuickItem* item)
{
    if (context_ == item)
        return;
    context_ = item;
    emit contextChanged();
}

// A new subject starts over: no row, no members, an ordinary member.
void ChatInfoPageModel::restart()
{
    if (!completed_)
        return;
    // Outdates both a scheduled load and one still waiting for its answer. If the number goes from
    // 4 to 5, a reply that belongs to 4 no longer matches and is dropped.
    ++memberRequest_;
    // The old watch is cancelled before the row is cleared, so that it cannot put the former
    // conversation back.
    watch_.cancel();
    conversation_.reset();
    members_.clear();
    total_ = 0;
    permissions_ = {};
    // Reset by hand, because the outdated load's BusyFlag is no longer allowed to end the spinner
    // once the number has moved on.
    loading_ = false;
    if (services_.conversations && !conversationId_.isEmpty()) {
        watch_ = services_.conversations->watchOne(
            conversationId_, [this](const std::optional<Conversation>& conversation) {
                // Read before the row is replaced: the stored row can turn out to be of another
                // kind than the page was told, and the member properties must then be announced as
                // well.
                const bool wasGroup = groupChat();
                conversation_ = conversation;
                emit changed();
                if (groupChat() != wasGroup)
                    emit membersChanged();
                // The tiles depend on the row too: a peer's name and avatar come from it, and so
                // does a group's invite flag.
                rebuildTiles();
            });
    }
    rebuildTiles();
    emit changed();
    emit membersChanged();
    emit backgroundChanged();
    scheduleMemberLoad();
}

// After the page's first frame, as the user would see it: one turn later.
void ChatInfoPageModel::scheduleMemberLoad()
{
    // The number is taken now and compared when the timer fires, so a restart in between leaves
    // this load undone.
    const quint64 request = memberRequest_;
    QTimer::singleShot(0, this, [this, request] {
        if (request == memberRequest_)
            spawn(loadMembers(), QStringLiteral("chatInfo.members"));
    });
}

int ChatInfoPageModel::kind() const
{
    // The stored row decides once it is there; isGroup_ is what the page was told and serves until
    // then.
    return conversation_ ? int(conversation_->isGroup) : isGroup_;
}

QString ChatInfoPageModel::displayName() const
{
    return conversation_ ? conversation_->displayName : QString();
}

QString ChatInfoPageModel::avatar() const
{
    return conversation_ ? conversation_->avatar : QString();
}

QString ChatInfoPageModel::notice() const
{
    if (!conversation_)
        return {};
    const QJsonValue value = conversation_->extra.value(QStringLiteral("notice"));
    // A value that is not a string counts as no notice.
    return value.isString() ? value.toString() : QString();
}

// Computed anew at each call from the current permissions and the stored invite flag, so there is
// no cached copy to refresh.
ChatInfoOffer ChatInfoPageModel::offer() const
{
    const QJsonObject setting =
        conversation_ ? groupSettingOf(conversation_->extra) : QJsonObject{};
    return chatInfoOfferOf(permissions_, groupSettingFlag(setting, QStringLiteral("invite")));
}

QString ChatInfoPageModel::backgroundImage() const
{
    if (!services_.backgrounds || conversationId_.isEmpty())
        return {};
    return services_.backgrounds->load(conversationId_).image;
}

QObject* ChatInfoPageModel::settingsDraft() const
{
    return draft_.data();
}

// Takes a key of the app's own texts and hides QObject::tr inside this class.
QString ChatInfoPageModel::tr(const QString& key) const
{
    return services_.t(key);
}

QString ChatInfoPageModel::viewAllText() const
{
    // The count is the total given with the member list, not the number of members held.
    return tr(QStringLiteral("group.viewAllUser")) + u' '
           + services_.basics.text(QStringLiteral("group.per"),
                                   {{QStringLiteral("count"), QString::number(total_)}});
}

// A group's grid is built even before its members are loaded, then with ordinary permissions. A
// peer's grid needs the stored row and stays empty until that arrives.
void ChatInfoPageModel::rebuildTiles()
{
    if (groupChat())
        tiles_.setTiles(groupGridTiles(members_, offer()));
    else if (peerChat() && conversation_)
        tiles_.setTiles(peerGridTiles(conversation_->id, conversation_->displayName,
                                      conversation_->avatar));
    else
        tiles_.setTiles({});
}

// Finds out whether the conversation is a group, fetches its members and derives the user's
// permissions from them. The number taken at the start is compared after each wait, so of several
// overlapping loads only the newest may write its result.
QCoro::Task<> ChatInfoPageModel::loadMembers()
{
    if (!services_.members || conversationId_.isEmpty())
        co_return;
    const OwnerGuard guard(this);
    const QString id = conversationId_;
    const quint64 request = ++memberRequest_;
    if (services_.conversations) {
        const std::optional<Conversation> stored =
            co_await guard(services_.conversations->find(id));
        // The stored kind wins over the one the page was given, and anything but 1 ends the load
        // before the server is asked.
        const int storedKind = stored ? int(stored->isGroup) : isGroup_;
        if (request != memberRequest_ || storedKind != 1)
            co_return;
    } else if (isGroup_ != 1) {
        co_return;
    }
    // Every way out of this load ends the spinner, a reply that went without
    // an answer too, unless another subject's load holds it by then.
    const BusyFlag busy(this, loading_, [this] { emit membersChanged(); },
                        [this, request] { return request == memberRequest_; });
    try {
        GroupMemberList list = co_await guard(services_.members(id));
        if (request != memberRequest_)
            co_return; // another group is shown now
        const QString me = services_.myUserId ? services_.myUserId() : QString();
        members_ = std::move(list.members);
        total_ = list.total;
        // The permissions come from the user's own entry in the fresh list, so members_ has to be
        // filled first.
        permissions_ = groupPermissionsOf(members_, me);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        // The failure of an outdated load is not even logged. A current one that fails leaves the
        // members and permissions as they were.
        if (request != memberRequest_)
            co_return;
        logEvent(kChatInfoTag, QStringLiteral("群成员取不到：") + QString::fromUtf8(e.what()));
    }
    // Runs after the permissions are set, because offer() reads them to choose the number of tiles
    // and the add and remove buttons.
    rebuildTiles();
}

void ChatInfoPageModel::push(const QString& location) const
{
    services_.basics.push(location);
}

// The kind names come from the grid's tiles, and an unknown one does nothing. In a peer chat the
// conversation id serves as the user id, so the "peer" tile opens the detail page with it.
void ChatInfoPageModel::openTile(const QString& kind, const QString& userId)
{
    const QString detail = QStringLiteral("/contacts/detail");
    if (kind == u"member")
        push(routeLocationOf(detail, {{QStringLiteral("id"), userId},
                                      {QStringLiteral("group_id"), conversationId_}}));
    else if (kind == u"peer")
        push(routeLocationOf(detail, {{QStringLiteral("id"), conversationId_}}));
    else if (kind == u"create")
        push(routeLocationOf(QStringLiteral("/index/userSelection"),
                             {{QStringLiteral("type"), QStringLiteral("1")},
                              {QStringLiteral("contact_id"), conversationId_}}));
    else if (kind == u"remove")
        openMembers();
    else if (kind == u"add")
        addMembers();
}

void ChatInfoPageModel::openHistory()
{
    push(routeLocationOf(QStringLiteral("/message/record"), {{QStringLiteral("id"), conversationId_}}));
}

void ChatInfoPageModel::openMembers()
{
    push(routeLocationOf(QStringLiteral("/message/group/groupUser"),
                         {{QStringLiteral("group_id"), conversationId_}}));
}

void ChatInfoPageModel::openQrCode()
{
    push(routeLocationOf(QStringLiteral("/index/qrcode"), {{QStringLiteral("group_id"), conversationId_}}));
}

void ChatInfoPageModel::openNotice()
{
    push(routeLocationOf(QStringLiteral("/message/group/notice"),
                         {{QStringLiteral("id"), conversationId_},
                          {QStringLiteral("auth"),
                           offer().noticeEditable ? QStringLiteral("1") : QStringLiteral("0")}}));
}

// The picker page receives this model as its requester; membersAdded() is the call that reloads
// the list.
void ChatInfoPageModel::addMembers()
{
    if (services_.router)
        services_.router->pushPage(QStringLiteral("GroupMemberPickerPage"),
                                   {{QStringLiteral("groupId"), conversationId_},
                                    {QStringLiteral("requester"), QVariant::fromValue<QObject*>(this)}});
}

void ChatInfoPageModel::membersAdded()
{
    spawn(loadMembers(), QStringLiteral("chatInfo.members"));
}

void ChatInfoPageModel::setMuted(bool on)
{
    // A switch that merely repeats the stored state causes no write.
    if (!services_.conversations || !conversation_ || on == muted())
        return;
    // The stored value is the reverse of the switch: muted is notice 0, not muted is notice 1.
    // setPinned() stores 1 for on.
    spawn(services_.conversations->setNotice(conversationId_, on ? 0 : 1, kind()),
          QStringLiteral("chatInfo.mute"));
}

void ChatInfoPageModel::setPinned(bool on)
{
    if (!services_.conversations || !conversation_ || on == pinned())
        return;
    spawn(services_.conversations->setTop(conversationId_, on ? 1 : 0, kind()),
          QStringLiteral("chatInfo.pin"));
}

void ChatInfoPageModel::report()
{
    if (services_.successCheck)
        spawn(services_.successCheck(context_, tr(QStringLiteral("chat.complaintDone"))),
              QStringLiteral("chatInfo.report"));
}

// An ApiException carries a message meant for display, so it is logged and shown as a toast; any
// other exception is logged only.
void ChatInfoPageModel::logFailure(QStringView line, const std::exception& e) const
{
    const auto* api = dynamic_cast<const ApiException*>(&e);
    const QString message = api ? api->message() : QString::fromUtf8(e.what());
    logEvent(kChatInfoTag, line.toString() + message);
    if (api)
        services_.toast(message);
}

void ChatInfoPageModel::clearHistory()
{
    spawn(runClearHistory(), QStringLiteral("chatInfo.clear"));
}

QCoro::Task<> ChatInfoPageModel::runClearHistory()
{
    if (!services_.confirm || !services_.messages || !services_.cleared ||
        !services_.conversations)
        co_return;
    const OwnerGuard guard(this);
    const QString id = conversationId_;
    // Settled before the question, so the text the user confirms and the clearing that follows
    // agree even if the permissions change while the dialog is open.
    const bool ownerClear = groupChat() && permissions_.owner;
    const bool confirmed = co_await guard(services_.confirm(
        context_, tr(ownerClear ? QStringLiteral("group.clearMsgTips")
                                : QStringLiteral("chat.clearRecordTips"))));
    // The dialog may have outlasted its subject; a confirmation given for one conversation must
    // not act after the page has moved to another.
    if (!confirmed || id != conversationId_)
        co_return;
    try {
        // The server's clearing belongs to the session of the local one: a
        // session that ends meanwhile sends nothing without a token.
        const SessionStamp session = services_.messages->sessionStamp();
        co_await clearStoredHistory(id, *services_.messages, *services_.cleared,
                                    *services_.conversations);
        if (ownerClear && services_.groups) {
            co_await services_.groups->clearMessages(id, session);
            co_await services_.messages->deleteFor(id);
        }
    } catch (const ApiException& e) {
        // logFailure() uses this object's services, so it runs only while the object still exists.
        if (guard.alive())
            logFailure(u"清空记录失败：", e);
        co_return;
    }
    guard.check();
    services_.toast(tr(QStringLiteral("common.clearOk")));
}

void ChatInfoPageModel::rename()
{
    spawn(runRename(), QStringLiteral("chatInfo.rename"));
}

// Asks for a name with the present one filled in. Cancelling, or an answer of nothing but spaces,
// leaves the group unchanged.
QCoro::Task<> ChatInfoPageModel::runRename()
{
    if (!services_.prompt || !services_.groups)
        co_return;
    const OwnerGuard guard(this);
    const QString id = conversationId_;
    const std::optional<QString> answer = co_await guard(
        services_.prompt(context_, displayName(), tr(QStringLiteral("group.editName"))));
    const QString name = answer ? answer->trimmed() : QString();
    if (name.isEmpty() || id != conversationId_)
        co_return;
    try {
        // Not wrapped in the guard, so the renaming runs on when the page closes; the handler
        // therefore asks whether the object is alive before touching it.
        co_await services_.groups->rename(id, name);
    } catch (const ApiException& e) {
        if (guard.alive())
            logFailure(u"改群名失败：", e);
    }
}

void ChatInfoPageModel::openManagement(QQmlComponent* content)
{
    spawn(runManagement(content), QStringLiteral("chatInfo.manage"));
}

QCoro::Task<> ChatInfoPageModel::runManagement(QQmlComponent* content)
{
    // A draft that still exists means the management sheet is open, so a second call is refused.
    if (!services_.sheet || !conversation_ || draft_)
        co_return;
    const OwnerGuard guard(this);
    const QString id = conversationId_;
    // The sheet edits this copy of the stored settings, and conversation_ stays as it is. As a
    // child of this model the draft is also deleted with it.
    draft_ = new GroupSettingsDraft(groupSettingOf(conversation_->extra), this);
    emit settingsDraftChanged();
    const std::optional<QVariant> result = co_await guard(services_.sheet(context_, content));
    GroupSettingsDraft* draft = draft_;
    // The property is emptied and announced before the draft is deleted, so bindings let go of it
    // while it is still valid.
    draft_ = nullptr;
    emit settingsDraftChanged();
    // The edited values are copied out before deleteLater(), as they are needed for the save.
    const QJsonObject setting = draft ? draft->setting() : QJsonObject{};
    if (draft)
        draft->deleteLater();
    // Saving needs a sheet that returned true, a draft that survived it and the same conversation
    // as at the start. Otherwise the edits are discarded.
    if (!result || !result->toBool() || !draft || id != conversationId_)
        co_return;
    co_await saveSettings(setting);
}

QCoro::Task<> ChatInfoPageModel::saveSettings(QJsonObject setting)
{
    if (!services_.groups)
        co_return;
    const OwnerGuard guard(this);
    try {
        // Reads conversationId_ directly: runManagement() compared it just before this call, with
        // no wait in between.
        co_await services_.groups->saveSettings(conversationId_, std::move(setting));
    } catch (const ApiException& e) {
        if (guard.alive())
            logFailure(u"保存群管理失败：", e);
    }
}

void ChatInfoPageModel::removeGroup()
{
    spawn(runRemoveGroup(), QStringLiteral("chatInfo.remove"));
}

QCoro::Task<> ChatInfoPageModel::runRemoveGroup()
{
    if (!services_.confirm || !services_.groups)
        co_return;
    const OwnerGuard guard(this);
    const QString id = conversationId_;
    // Taken once, so the question asked and the action run match: an owner disbands the group,
    // anyone else leaves it.
    const bool owner = permissions_.owner;
    // The question is put together from three texts: the opening words, the action and the closing
    // words.
    const QString message = tr(QStringLiteral("common.sure")) +
                            tr(owner ? QStringLiteral("group.delGroup")
                                     : QStringLiteral("group.exitGroup")) +
                            tr(QStringLiteral("common.confirm"));
    const bool confirmed = co_await guard(services_.confirm(context_, message));
    if (!confirmed || id != conversationId_)
        co_return;
    try {
        if (owner)
            co_await services_.groups->disband(id);
        else
            co_await services_.groups->quit(id, services_.myUserId ? services_.myUserId()
                                                                   : QString());
    } catch (const ApiException& e) {
        if (guard.alive())
            logFailure(u"退群失败：", e);
        co_return;
    }
    // The request above is not guarded and finishes even if the page closes; this check has to
    // precede the use of services_ below.
    guard.check();
    if (services_.router)
        services_.router->go(QStringLiteral("/"));
}

void ChatInfoPageModel::openBackground(QQmlComponent* content)
{
    // The lambda captures nothing and gets its values as parameters. Parameters are kept in the
    // coroutine's own frame, while captures live in the lambda object, which is gone once this
    // statement ends.
    if (services_.sheet)
        spawn([](ChatInfoPageModel* self, QQmlComponent* c) -> QCoro::Task<> {
            co_await self->services_.sheet(self->context_, c);
        }(this, content),
              QStringLiteral("chatInfo.background"));
}

void ChatInfoPageModel::chooseBackground()
{
    if (!services_.backgrounds)
        return;
    // The repository and the id are passed separately, so choosing a picture does not depend on
    // this model staying alive. The QPointer is tested before the toast, which is the one step
    // that needs the model.
    spawn([](QPointer<ChatInfoPageModel> self, ChatBackgroundRepository* backgrounds,
             QString id) -> QCoro::Task<> {
        try {
            co_await backgrounds->pickImage(id);
        } catch (const std::exception& e) {
            logEvent(kChatInfoTag, QStringLiteral("选背景失败：") + QString::fromUtf8(e.what()));
            if (self)
                self->services_.toast(self->tr(QStringLiteral("common.notAuth")));
        }
    }(this, services_.backgrounds, conversationId_),
          QStringLiteral("chatInfo.background"));
}

void ChatInfoPageModel::removeBackground()
{
    if (services_.backgrounds)
        spawn(services_.backgrounds->remove(conversationId_), QStringLiteral("chatInfo.background"));
}

} // namespace tessaro
