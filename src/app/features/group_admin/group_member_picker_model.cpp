/*
 * Offers the friends who are not in the group yet and sends the chosen ones to the server. Once
 * the services are in, one deferred load fetches the member ids; a change of friends, a new
 * keyword and the end of that load all go through recompute(), which builds the candidates anew.
 * The selection is held apart from the candidates as plain ids, and a submission sends it, tells
 * the requester and pops the page.
 */
#include "features/group_admin/group_member_picker_model.h"

#include "core/i18n/app_i18n.h"
#include "core/net/api_exception.h"
#include "core/router/app_router.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/group_admin_repository.h"
#include "domain/contacts/contact_index.h"
#include "domain/group/group_list.h"

#include <QSet>
#include <QTimer>

namespace tessaro {

namespace {
const QString kMemberPickerTag = QStringLiteral("[添加成员]");
} // namespace

GroupMemberPickerModel::GroupMemberPickerModel(QObject* parent) : QObject(parent) {}

void GroupMemberPickerModel::setServices(ChatInfoServices services)
{
    services_ = std::move(services);
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit revisionChanged();
        });
    if (services_.friends)
        connect(services_.friends, &ContactListModel::contactsChanged, this,
                [this] { recompute(); });
    // Marks the services as given, so a later componentComplete() does not look them up in the
    // window again.
    completed_ = true;
    ++revision_;
    emit revisionChanged();
    recompute();
    // After the first frame, when the route's properties are all set.
    QTimer::singleShot(0, this, [this] { spawn(loadMembers(), QStringLiteral("picker.members")); });
}

void GroupMemberPickerModel::componentComplete()
{
    if (completed_)
        return;
    if (std::optional<ChatInfoServices> services = windowServices<ChatInfoServices>(this, kMemberPickerTag))
        setServices(std::move(*services));
}

void GroupMemberPickerModel::setGroupId(const QString& id)
{
    if (id == groupId_)
        return;
    // Setting the id starts no load; loadMembers() reads it when the deferred call runs.
    groupId_ = id;
    emit stateChanged();
}

void GroupMemberPickerModel::setRequester(QObject* requester)
{
    if (requester == requester_)
        return;
    requester_ = requester;
    emit stateChanged();
}

void GroupMemberPickerModel::setKeyword(const QString& keyword)
{
    if (keyword == keyword_)
        return;
    keyword_ = keyword;
    recompute();
    emit stateChanged();
}

void GroupMemberPickerModel::recompute()
{
    QList<Contact> offered;
    // Until the member ids arrive this set is empty, so every friend is offered.
    const QSet<QString> members(memberIds_.begin(), memberIds_.end());
    if (services_.friends)
        for (const Contact& c : services_.friends->contacts())
            if (!members.contains(c.id))
                offered.append(c);
    candidates_.setContacts(sortGroups(searchContacts(offered, keyword_)));
}

QCoro::Task<> GroupMemberPickerModel::loadMembers()
{
    if (!services_.members)
        co_return;
    const OwnerGuard guard(this);
    // Every way out ends the spinner, a reply that went without an answer
    // too: every friend is offered then, as after a failure.
    const BusyFlag busy(this, loading_, [this] { emit stateChanged(); });
    try {
        const GroupMemberList list = co_await guard(services_.members(groupId_));
        memberIds_.clear();
        for (const GroupMember& m : list.members)
            memberIds_.append(m.id);
    } catch (const OwnerGone&) {
        // Passed on before the general handler can take it, since that path falls through to
        // recompute() and would touch a model that is gone.
        throw;
    } catch (const std::exception& e) {
        // Every friend is offered then; the server refuses members again.
        logEvent(kMemberPickerTag, QStringLiteral("群成员取不到：") + QString::fromUtf8(e.what()));
    }
    recompute();
}

void GroupMemberPickerModel::toggle(const QString& id)
{
    if (id.isEmpty())
        return;
    // removeOne() reports whether the id was there, so one call both tests and removes. With [a,
    // b], toggling a leaves [b], and toggling it again gives [b, a].
    if (!selected_.removeOne(id))
        selected_.append(id);
    emit selectionChanged();
}

void GroupMemberPickerModel::submit()
{
    spawn(runSubmit(), QStringLiteral("picker.submit"));
}

QCoro::Task<> GroupMemberPickerModel::runSubmit()
{
    if (selected_.isEmpty() || submitting_ || !services_.groups)
        co_return;
    const OwnerGuard guard(this);
    // Holds off a second press while the request runs; after a failure the flag is released on the
    // way out, so the user can try again.
    BusyFlag busy(this, submitting_);
    try {
        co_await services_.groups->addMembers(groupId_, selected_);
    } catch (const ApiException& e) {
        logEvent(kMemberPickerTag, QStringLiteral("失败：") + e.message());
        // The request is awaited without the guard, so a refusal can arrive after the model is
        // gone; the log line needs no member, but the toast does.
        if (guard.alive())
            services_.toast(e.message());
        co_return;
    }
    guard.check();
    // The page closes with the result: a second press meanwhile adds nothing.
    busy.keep();
    // Called by name, so the requester can be any object with a membersAdded() method, and skipped
    // when it has been destroyed meanwhile.
    if (requester_)
        QMetaObject::invokeMethod(requester_.data(), "membersAdded");
    if (services_.router)
        services_.router->pop();
}

} // namespace tessaro
