/*
 * Runs the group members page: loads the members and the group's stored setting, derives
 * permissions and rows from them, and carries out what the action sheet picks. A new keyword only
 * filters the members already loaded. runActions() opens the sheet and passes the member to one
 * flow, which asks, sends the request and then loads again, except that a transfer of ownership
 * leaves the page. Loads are numbered so that an older answer is dropped, and each flow remembers
 * its group so that a late reply to a dialog never acts on another one.
 */
#include "features/group_admin/group_members_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/net/api_exception.h"
#include "core/router/app_router.h"
#include "core/router/route_location.h"
#include "core/util/busy_flag.h"
#include "core/util/clock.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/contact_list_model.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/group_admin_repository.h"

#include <QTimer>

namespace tessaro {

namespace {
const QString kGroupMembersTag = QStringLiteral("[群成员]");
} // namespace

GroupMembersPageModel::GroupMembersPageModel(QObject* parent) : QObject(parent) {}

GroupMembersPageModel::~GroupMembersPageModel() = default;

void GroupMembersPageModel::setServices(ChatInfoServices services)
{
    services_ = std::move(services);
    followTranslations(this, services_.basics.i18n, [this] {
        ++revision_;
        emit revisionChanged();
    });
    completed_ = true;
    // After the page's first frame, with every route property set.
    const quint64 request = request_;
    // A load started before this fires, for example by setGroupId() raising the number from 0 to
    // 1, makes the captured number stale, so the first load is not done twice.
    QTimer::singleShot(0, this, [this, request] {
        if (request == request_)
            refresh();
    });
}

void GroupMembersPageModel::componentComplete()
{
    if (completed_)
        return;
    if (std::optional<ChatInfoServices> services = windowServices<ChatInfoServices>(this, kGroupMembersTag))
        setServices(std::move(*services));
}

void GroupMembersPageModel::setGroupId(const QString& id)
{
    if (id == groupId_)
        return;
    groupId_ = id;
    emit subjectChanged();
    // Before the services are in, the id is only stored; setServices() arranges the first load.
    if (completed_)
        refresh();
}

void GroupMembersPageModel::setKeyword(const QString& keyword)
{
    if (keyword == keyword_)
        return;
    keyword_ = keyword;
    emit keywordChanged();
    applyFilter();
}

QString GroupMembersPageModel::myUserId() const
{
    return services_.myUserId ? services_.myUserId() : QString();
}

bool GroupMembersPageModel::isFriend(const QString& id) const
{
    if (!services_.friends)
        return false;
    for (const Contact& contact : services_.friends->contacts())
        if (contact.id == id)
            return true;
    return false;
}

void GroupMembersPageModel::applyFilter()
{
    QList<GroupMemberRow> rows;
    // A row's mute end depends on the current time, so without a clock the list is shown empty.
    if (services_.clock) {
        const QString me = myUserId();
        for (const GroupMember& member : searchMembers(members_, keyword_))
            rows.append(groupMemberRowOf(member, me, permissions_, *services_.clock));
    }
    rows_.setRows(rows);
}

void GroupMembersPageModel::refresh()
{
    spawn(load(), QStringLiteral("groupMembers.load"));
}

QCoro::Task<> GroupMembersPageModel::load()
{
    const OwnerGuard guard(this);
    // Taking a new number makes every load still waiting stale.
    const quint64 request = ++request_;
    // Copied because groupId_ may change during the waits below, and both lookups must ask for the
    // same group.
    const QString id = groupId_;
    failed_ = false;
    // Every way out of this load ends the spinner, a reply that went without
    // an answer too, unless a newer load (or another group's) holds it.
    const BusyFlag busy(this, loading_, [this] { emit stateChanged(); },
                        [this, request] { return request == request_; });
    try {
        // Thrown rather than returned, so a missing source ends in the same handler as a failed
        // request and sets failed_.
        if (!services_.members)
            throw std::runtime_error("no member source");
        GroupMemberList list = co_await guard(services_.members(id));
        QJsonObject setting;
        if (services_.conversations) {
            const std::optional<Conversation> stored =
                co_await guard(services_.conversations->find(id));
            if (stored)
                setting = asMap(stored->extra.value(QStringLiteral("setting")));
        }
        // Tested after the last wait and before the first assignment, so a stale load leaves
        // members, permissions and rows untouched.
        if (request != request_)
            co_return; // a newer load or another group
        // Stored first, because both the permissions and the filtered rows are worked out from
        // members_.
        members_ = std::move(list.members);
        permissions_ = groupPermissionsOf(members_, myUserId());
        const QJsonValue profile = setting.value(QStringLiteral("profile"));
        // Only a value whose text is exactly "0" closes the profiles: "1" leaves them open, and so
        // does an object or array, which is never turned into text.
        profilesOpen_ = profile.isObject() || profile.isArray() || asText(profile) != u"0";
        applyFilter();
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        const auto* api = dynamic_cast<const ApiException*>(&e);
        logEvent(kGroupMembersTag, QStringLiteral("加载失败：") +
                           (api ? api->message() : QString::fromUtf8(e.what())));
        // A stale failure is logged but must not mark the newer load as failed.
        if (request != request_)
            co_return;
        // Set while the busy flag is still held, so the signal sent when the spinner ends covers
        // both. The rows of the last good load stay in place.
        failed_ = true;
    }
}

void GroupMembersPageModel::openMember(const QString& id)
{
    const QString me = myUserId();
    if (id.isEmpty() || id == me)
        return;
    // Any one of these is enough: a manager may open every profile, while an ordinary member needs
    // open profiles or a friendship.
    if (permissions_.owner || permissions_.manager || profilesOpen_ || isFriend(id)) {
        services_.basics.push(routeLocationOf(QStringLiteral("/contacts/detail"),
                                              {{QStringLiteral("id"), id},
                                               {QStringLiteral("group_id"), groupId_}}));
        return;
    }
    services_.toast(tr(QStringLiteral("group.userAuth")));
}

void GroupMembersPageModel::openActions(const QString& id)
{
    spawn(runActions(id), QStringLiteral("groupMembers.actions"));
}

void GroupMembersPageModel::setSheetMember(const GroupMember* member)
{
    // An empty map means that no sheet is open; runActions() relies on this to ignore a second
    // tap.
    sheetMember_.clear();
    if (member) {
        const MemberActions actions = memberActionsOf(*member, myUserId(), permissions_);
        sheetMember_ = {{QStringLiteral("id"), member->id},
                        {QStringLiteral("name"), member->displayName},
                        {QStringLiteral("avatar"), member->avatar},
                        {QStringLiteral("role"), member->role},
                        {QStringLiteral("owner"), actions.transferOwner},
                        {QStringLiteral("manager"), actions.setManager},
                        {QStringLiteral("mute"), actions.mute}};
    }
    emit sheetChanged();
}

QCoro::Task<> GroupMembersPageModel::runActions(QString id)
{
    const GroupMember* found = nullptr;
    for (const GroupMember& member : std::as_const(members_))
        if (member.id == id)
            found = &member;
    if (!found || !services_.sheet || !actionSheet_ || !sheetMember_.isEmpty())
        co_return;
    // Copied because a load that finishes while the sheet is open replaces members_ and would
    // leave the pointer dangling.
    const GroupMember member = *found;
    if (!memberActionsOf(member, myUserId(), permissions_).open)
        co_return;
    const OwnerGuard guard(this);
    // Filled before the sheet opens, so its content finds the member when it is created.
    setSheetMember(&member);
    const std::optional<QVariant> code =
        co_await guard(services_.sheet(context_, actionSheet_.data()));
    // Cleared before any follow-up flow starts, since the mute and remove flows fill it again for
    // their own sheets.
    setSheetMember(nullptr);
    // A sheet closed without a choice gives no value, and only a string names an action.
    if (!code || code->typeId() != QMetaType::QString)
        co_return;
    // What the sheet offered was decided by the rows it was opened with.
    const MemberActions actions = memberActionsOf(member, myUserId(), permissions_);
    const QString pick = code->toString();
    // Each pick is checked against the permissions once more, so "manager" does nothing when the
    // user may not set managers.
    if (pick == u"owner" && actions.transferOwner)
        co_await changeOwner(member);
    else if (pick == u"manager" && actions.setManager)
        co_await toggleManager(member);
    else if (pick == u"nospeak" && actions.mute)
        co_await openNoSpeak(member);
    else if (pick == u"remove" && actions.open)
        co_await confirmRemove(member);
}

// Reads members of this object, so callers must first make sure it is still alive. The line's
// prefix goes to the log only; the user sees just the server's message.
void GroupMembersPageModel::reportFailure(QStringView line, const ApiException& e)
{
    logEvent(kGroupMembersTag, line.toString() + e.message());
    services_.toast(e.message());
}

QCoro::Task<> GroupMembersPageModel::changeOwner(GroupMember member)
{
    if (!services_.groupConfirm || !services_.groups)
        co_return;
    const OwnerGuard guard(this);
    const QString group = groupId_;
    if (!co_await guard(services_.groupConfirm(context_, tr(QStringLiteral("common.comfirmManageMove"))))
        || group != groupId_)
        co_return;
    try {
        // Not wrapped in the guard, so a refusal is still caught when the page has closed
        // meanwhile; alive() then decides whether members may be used.
        co_await services_.groups->changeOwner(group, member.id);
    } catch (const ApiException& e) {
        if (guard.alive())
            reportFailure(u"转让群主失败：", e);
        co_return;
    }
    if (guard.alive() && services_.router)
        services_.router->go(QStringLiteral("/"));
}

QCoro::Task<> GroupMembersPageModel::toggleManager(GroupMember member)
{
    if (!services_.groupConfirm || !services_.groups)
        co_return;
    const OwnerGuard guard(this);
    const QString group = groupId_;
    // The current role decides the direction: a manager (2) is set back to 3, and anyone else
    // becomes 2, each with its own question.
    const bool unset = member.role == 2;
    const QString tip = unset ? QStringLiteral("group.cancelManageTips")
                              : QStringLiteral("group.setManageTips");
    if (!co_await guard(services_.groupConfirm(context_, tr(tip))) || group != groupId_)
        co_return;
    try {
        co_await services_.groups->setManager(group, unset ? 3 : 2, member.id);
    } catch (const ApiException& e) {
        if (guard.alive())
            reportFailure(u"设置管理员失败：", e);
        co_return;
    }
    if (guard.alive())
        co_await load();
}

QCoro::Task<> GroupMembersPageModel::openNoSpeak(GroupMember member)
{
    if (!services_.sheet || !noSpeakSheet_ || !services_.groups || !services_.clock)
        co_return;
    const OwnerGuard guard(this);
    const QString group = groupId_;
    const bool muted = !noSpeakExpiryLabel(member.noSpeakTime, *services_.clock).isEmpty();
    // Owned by this model, so it is freed with the page even if the sheet never returns here.
    noSpeak_ = new NoSpeakSheetState(member.noSpeakDay, muted, this);
    // Called after noSpeak_ is set, because its signal is also the one that tells QML about the
    // mute state.
    setSheetMember(&member);
    const std::optional<QVariant> closed =
        co_await guard(services_.sheet(context_, noSpeakSheet_.data()));
    // Read before the state is released, since the choice lives in it. The pointer is empty if the
    // state was destroyed meanwhile, which counts as no choice.
    const std::optional<NoSpeakSheetResult> result =
        noSpeak_ ? noSpeak_->resultOf(closed) : std::nullopt;
    if (noSpeak_)
        noSpeak_->deleteLater();
    // Emptied before setSheetMember() signals, so QML sees the member and the mute state go
    // together.
    noSpeak_ = nullptr;
    setSheetMember(nullptr);
    if (!result || group != groupId_)
        co_return;
    try {
        co_await services_.groups->muteMember(result->choice, group, member.id);
    } catch (const ApiException& e) {
        if (guard.alive())
            reportFailure(u"禁言失败：", e);
        co_return;
    }
    if (guard.alive())
        co_await load();
}

QCoro::Task<> GroupMembersPageModel::confirmRemove(GroupMember member)
{
    if (!services_.sheet || !removeSheet_ || !services_.groups)
        co_return;
    const OwnerGuard guard(this);
    const QString group = groupId_;
    setSheetMember(&member);
    const std::optional<QVariant> closed =
        co_await guard(services_.sheet(context_, removeSheet_.data()));
    setSheetMember(nullptr);
    // Both true and false are answers here: false still removes the member and is passed on to the
    // server call as it is. Only a sheet closed without a bool, or a change of group, stops the
    // removal.
    if (!closed || closed->typeId() != QMetaType::Bool || group != groupId_)
        co_return;
    try {
        co_await services_.groups->removeMember(group, closed->toBool(), member.id);
    } catch (const ApiException& e) {
        if (guard.alive())
            reportFailure(u"移出失败：", e);
        co_return;
    }
    if (guard.alive())
        co_await load();
}

} // namespace tessaro
