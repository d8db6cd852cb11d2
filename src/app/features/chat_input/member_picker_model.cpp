/*
 * Loads a group's members once and keeps the user's choice beside them, matching the two by id.
 * Services and group id may arrive in either order; whichever completes the pair makes start()
 * launch load(), and the outcome shows through three flags that state() combines. The visible rows
 * are rebuilt on each read from the members, the keyword and the choice, so these change together
 * with revision_ and changed(). The choice is a separate list of copies, which is why it survives
 * searching and a failed load.
 */
#include "features/chat_input/member_picker_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/store/session_store.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/group_member_repository.h"
#include "features/chat_input/member_values.h"

#include <QQmlEngine>
#include <algorithm>

namespace tessaro {

MemberPickerServices MemberPickerServices::from(WindowContainer& c)
{
    MemberPickerServices s;
    GroupMemberRepository* repository = &c.read(groupMemberRepositoryProvider);
    SessionStore* session = &c.read(sessionStoreProvider);
    // The signed-in user is looked up when the members are requested, not when the services are
    // made; with nobody signed in the id passed is empty. Both captured pointers must outlive the
    // function.
    s.members = [repository, session](QString groupId) {
        const QString self = session->state().user ? session->state().user->id : QString();
        return repository->members(std::move(groupId), self);
    };
    s.i18n = &c.read(appI18nProvider);
    return s;
}

QList<GroupMember> memberPickerRows(const QList<GroupMember>& members, const QString& keyword,
                                    const GroupMember& allMembers)
{
    QList<GroupMember> rows;
    const bool someoneLeads = std::any_of(members.cbegin(), members.cend(), [](const GroupMember& m) {
        return m.role == 1 || m.role == 2;
    });
    // A keyword of spaces only counts as empty here, but searchMembers() receives it untrimmed.
    if (keyword.trimmed().isEmpty() && someoneLeads)
        rows.append(allMembers);
    rows.append(searchMembers(members, keyword));
    return rows;
}

MemberPickerModel::MemberPickerModel(QObject* parent) : QObject(parent) {}

void MemberPickerModel::setServices(MemberPickerServices services)
{
    services_ = std::move(services);
    ++revision_;
    emit changed();
    start();
}

void MemberPickerModel::componentComplete()
{
    if (!services_.members)
        if (auto* context = WindowContext::of(qmlEngine(this)))
            setServices(MemberPickerServices::from(context->container()));
    start();
}

void MemberPickerModel::setGroupId(const QString& id)
{
    if (groupId_ == id)
        return;
    groupId_ = id;
    emit changed();
    start();
}

QVariantList MemberPickerModel::pickedList() const
{
    return membersToList(picked_);
}

void MemberPickerModel::setPicked(const QVariantList& members)
{
    // The choice the sheet opened with; afterwards the sheet's own.
    if (pickedSet_)
        return;
    // The latch keeps a later write from QML from overwriting what the user has ticked since.
    pickedSet_ = true;
    for (const GroupMember& m : membersFromList(members)) {
        // The first entry of an id wins and order is kept: ids 5, 7, 5 become 5, 7.
        if (std::none_of(picked_.cbegin(), picked_.cend(),
                         [&](const GroupMember& p) { return p.id == m.id; }))
            picked_.append(m);
    }
    ++revision_;
    emit changed();
}

void MemberPickerModel::setKeyword(const QString& keyword)
{
    if (keyword_ == keyword)
        return;
    keyword_ = keyword;
    ++revision_;
    emit changed();
}

void MemberPickerModel::start()
{
    // Callers need not know which input is still lacking: the call does nothing until both are
    // there. Once started, a new group id does not load again.
    if (started_ || !services_.members || groupId_.isEmpty())
        return;
    // Set before load() runs, because a slot answering its changed() could lead back here and
    // start a second load.
    started_ = true;
    spawn(load(), QStringLiteral("chat.memberPicker"));
}

QCoro::Task<> MemberPickerModel::load()
{
    const OwnerGuard guard(this);
    // Until this is set state() reports Loading; from here on, not loading and not loaded means
    // Failed.
    loadBegun_ = true;
    // Every way out that brings no list ends the spinner as a failure, a
    // reply that broke off without an answer included.
    const BusyFlag busy(this, loading_, [this] {
        ++revision_;
        emit changed();
    });
    try {
        members_ = co_await guard(services_.members(groupId_));
        // Set while busy still lives, so that its closing callback announces the Loaded state;
        // nothing else here emits changed().
        loaded_ = true;
    } catch (const OwnerGone&) {
        // OwnerGone has two causes. If the model itself is gone, its fields must not be touched
        // and the exception goes on; if it is alive, the request merely ended without a reply and
        // counts as a failed load.
        if (!guard.alive())
            throw;
        logEvent(u"[聊天]", QStringLiteral("群成员读取失败：请求没有回复"));
    } catch (const std::exception& e) {
        logEvent(u"[聊天]", QStringLiteral("群成员读取失败：") + QString::fromUtf8(e.what()));
    }
}

GroupMember MemberPickerModel::allMembers() const
{
    GroupMember all;
    all.id = allMembersId.toString();
    // The name is translated at the time of the call, so an entry already picked keeps the wording
    // it was picked with.
    all.displayName = t(QStringLiteral("chat.allUser"));
    all.role = 1;
    return all;
}

QVariantList MemberPickerModel::rows() const
{
    QVariantList list;
    if (state() != Loaded)
        return list;
    for (const GroupMember& m : memberPickerRows(members_, keyword_, allMembers())) {
        QVariantMap row = memberToMap(m);
        row.insert(QStringLiteral("all"), m.id == allMembersId);
        // Compared by id alone, so a member chosen earlier is ticked even if the name or avatar
        // has changed since.
        row.insert(QStringLiteral("checked"),
                   std::any_of(picked_.cbegin(), picked_.cend(),
                               [&](const GroupMember& p) { return p.id == m.id; }));
        list.append(row);
    }
    return list;
}

QString MemberPickerModel::t(const QString& key) const
{
    return services_.i18n && services_.i18n->isLoaded() ? services_.i18n->t(key) : key;
}

void MemberPickerModel::toggle(const QString& id)
{
    // The choice is searched before the rows, so a member chosen earlier who is not in the loaded
    // list can still be unticked.
    const auto chosen = std::find_if(picked_.begin(), picked_.end(),
                                     [&](const GroupMember& p) { return p.id == id; });
    if (chosen != picked_.end()) {
        picked_.erase(chosen);
    } else {
        const GroupMember all = allMembers();
        // The empty keyword makes the lookup independent of the current search, and finds the
        // all-members id only when that entry is on offer.
        const QList<GroupMember> rows = memberPickerRows(members_, QString(), all);
        const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                      [&](const GroupMember& m) { return m.id == id; });
        // An unknown id, or one not yet loaded, changes nothing and sends no signal.
        if (row == rows.cend())
            return;
        // Ticking appends, so with 5, 7 picked, unticking 5 and ticking it again gives 7, 5.
        picked_.append(*row);
    }
    ++revision_;
    emit changed();
}

QString MemberPickerModel::footer() const
{
    // The all-members entry counts as one. Without a loaded table, three picked give
    // "common.checked 3 group.per".
    const QString count = QString::number(picked_.size());
    // The table writes the count with its noun, in the noun's form for it.
    const QString people = services_.i18n && services_.i18n->isLoaded()
                               ? services_.i18n->t(QStringLiteral("group.per"),
                                                   {{QStringLiteral("count"), count}})
                               : count + QStringLiteral(" group.per");
    return t(QStringLiteral("common.checked")) + u' ' + people;
}

} // namespace tessaro
