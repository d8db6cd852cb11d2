/*
 * Keeps an ordered list of picked friend ids beside a filtered contact list, and turns the picks
 * into a new group. The services come through setServices, called directly or by componentComplete
 * for a page made in QML. Keyword and contact changes rebuild the rows, while the picks live apart
 * from them and so survive a filter. The properties share one changed signal, so a method that
 * alters state has to emit it. submit starts runSubmit as a coroutine, and busy_ blocks both
 * ticking and a second submit while it runs.
 */
#include "features/groups/user_selection_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/net/api_exception.h"
#include "core/router/route_location.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/group_admin_repository.h"
#include "domain/contacts/contact_index.h"
#include "domain/group/group_list.h"

#include <QVariantMap>

namespace tessaro {

namespace {
const QString kUserSelectionTag = QStringLiteral("[创建群聊]");
} // namespace

UserSelectionPageModel::UserSelectionPageModel(QObject* parent) : QObject(parent) {}

void UserSelectionPageModel::setServices(PeopleServices services)
{
    services_ = std::move(services);
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit changed();
        });
    // The rows hold a computed result, not a live view, so a change in the friend list needs a
    // rebuild. The picks are left alone, even when a picked friend is no longer listed.
    if (services_.friendList)
        connect(services_.friendList, &ContactListModel::contactsChanged, this, [this] {
            rebuild();
            emit changed();
        });
    rebuild();
    emit changed();
}

void UserSelectionPageModel::componentComplete()
{
    // Services that were set before completion stay; setting them again would connect the signals
    // a second time.
    if (services_.groups)
        return;
    if (std::optional<PeopleServices> services = windowServices<PeopleServices>(this, kUserSelectionTag))
        setServices(std::move(*services));
}

QString UserSelectionPageModel::tr(const QString& key) const
{
    return services_.basics.text(key);
}

void UserSelectionPageModel::setPresetIds(const QStringList& ids)
{
    // Once the user has toggled a friend, a later update of the preset binding must not wipe the
    // ticks.
    if (touched_)
        return;
    picked_.clear();
    for (const QString& id : ids) {
        // Blanks and repeats drop out and the first position counts: "a", "", "b", "a" gives a, b.
        if (!id.isEmpty() && !picked_.contains(id))
            picked_.append(id);
    }
    emit changed();
}

void UserSelectionPageModel::setKeyword(const QString& keyword)
{
    if (keyword == keyword_)
        return;
    keyword_ = keyword;
    rebuild();
    emit changed();
}

void UserSelectionPageModel::rebuild()
{
    const QList<Contact> friends =
        services_.friendList ? services_.friendList->contacts() : QList<Contact>();
    rows_.setContacts(sortGroups(searchContacts(friends, keyword_)));
}

QVariantList UserSelectionPageModel::pickedFriends() const
{
    QVariantList out;
    if (!services_.friendList)
        return out;
    // The picks drive the outer loop to keep their order. An id without a matching friend is
    // skipped, so this list can be shorter than the number in countText.
    for (const QString& id : picked_) {
        for (const Contact& c : services_.friendList->contacts()) {
            if (c.id == id) {
                out.append(QVariantMap{{QStringLiteral("id"), c.id},
                                       {QStringLiteral("avatar"), c.avatar}});
                break;
            }
        }
    }
    return out;
}

QString UserSelectionPageModel::countText() const
{
    return tr(QStringLiteral("common.checked")) + u' '
           + services_.basics.text(QStringLiteral("group.per"),
                                   {{QStringLiteral("count"), QString::number(picked_.size())}});
}

QString UserSelectionPageModel::emptyText() const
{
    return tr(keyword_.isEmpty() ? QStringLiteral("common.none") : QStringLiteral("common.searchNone"));
}

void UserSelectionPageModel::toggle(const QString& id)
{
    if (id.isEmpty() || busy_)
        return;
    touched_ = true;
    // removeOne tells whether the id was there, so a miss means it has to be ticked. A friend
    // ticked again goes to the end: with a, b picked, toggling a twice gives b, a.
    if (!picked_.removeOne(id))
        picked_.append(id);
    emit changed();
}

void UserSelectionPageModel::submit()
{
    spawn(runSubmit(), kUserSelectionTag);
}

QCoro::Task<> UserSelectionPageModel::runSubmit()
{
    if (picked_.isEmpty() || busy_ || !services_.groups)
        co_return;
    // Set before the request: a second press meanwhile creates nothing.
    BusyFlag busy(this, busy_, [this] { emit changed(); });
    OwnerGuard guard(this);
    try {
        const QString id = co_await guard(services_.groups->createGroup(picked_));
        // The page is replaced: it stays busy until it goes.
        busy.keep();
        if (services_.replace)
            services_.replace(
                routeLocationOf(QStringLiteral("/message/chat"), {{QStringLiteral("id"), id}}));
    } catch (const OwnerGone&) {
        // Passed on ahead of the error handling below, so an owner that is gone gets no log line
        // and no notice.
        throw;
    } catch (const ApiException& e) {
        // busy.keep() was not reached if the request failed, so the page is freed when the
        // coroutine ends and the same picks can be sent again.
        logEvent(kUserSelectionTag, QStringLiteral("失败：") + e.message());
        if (services_.notifyError)
            services_.notifyError(e);
    }
}

} // namespace tessaro
