/*
 * Shows a filtered copy of the stored groups and keeps it current. A change of store, session, tab
 * or keyword ends in rebuild(), which filters the whole stored list again into rows_. sync() takes
 * no rows from the repository's call; they arrive through the store's contactsChanged signal. The
 * first frame starts one sync and each pull another. Opening a row waits for the conversation
 * repository before it pushes the chat route.
 */
#include "features/groups/group_list_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/router/route_location.h"
#include "core/store/session_store.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"

namespace tessaro {

namespace {
const QString kGroupListTag = QStringLiteral("[群聊]");
} // namespace

GroupListPageModel::GroupListPageModel(QObject* parent) : QObject(parent) {}

void GroupListPageModel::setServices(PeopleServices services)
{
    services_ = std::move(services);
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit changed();
        });
    // No changed() here: none of the properties it announces depends on the stored groups.
    if (services_.groupList)
        connect(services_.groupList, &ContactListModel::contactsChanged, this,
                &GroupListPageModel::rebuild);
    // "Created by me" and the owner marks follow the signed-in user.
    if (services_.session)
        connect(services_.session, &SessionStore::stateChanged, this, [this] {
            rebuild();
            emit changed();
        });
    rebuild();
    emit changed();
}

void GroupListPageModel::componentComplete()
{
    if (services_.contacts)
        return;
    if (std::optional<PeopleServices> services = windowServices<PeopleServices>(this, kGroupListTag))
        setServices(std::move(*services));
}

QString GroupListPageModel::tr(const QString& key) const
{
    return services_.basics.text(key);
}

QString GroupListPageModel::myId() const
{
    if (!services_.session || !services_.session->state().user)
        return {};
    return services_.session->state().user->id;
}

bool GroupListPageModel::circleAvatar() const
{
    return services_.session && services_.session->state().setting.circleAvatar;
}

void GroupListPageModel::rebuild()
{
    const QList<Contact> stored =
        services_.groupList ? services_.groupList->contacts() : QList<Contact>();
    rows_.setContacts(visibleGroups(stored, keyword_, myId(), tab_));
}

void GroupListPageModel::selectTab(int tab)
{
    // Numbers other than 1 to 3, negative ones included, select all groups.
    const GroupTab next = tab == 1 ? GroupTab::created
                          : tab == 2 ? GroupTab::managed
                          : tab == 3 ? GroupTab::joined
                                     : GroupTab::all;
    if (next == tab_)
        return;
    tab_ = next;
    rebuild();
    emit changed();
}

void GroupListPageModel::toggleSearch()
{
    searchMode_ = !searchMode_;
    // Only leaving search resets the filter; entering it keeps the rows and the tab.
    if (!searchMode_) {
        keyword_.clear();
        tab_ = GroupTab::all;
        rebuild();
    }
    emit changed();
}

void GroupListPageModel::applySearch(const QString& keyword)
{
    keyword_ = keyword;
    // Any other keyword keeps the current tab, and the filter gets both.
    if (keyword.trimmed().isEmpty())
        tab_ = GroupTab::all;
    rebuild();
    emit changed();
}

void GroupListPageModel::fieldEdited(const QString& text)
{
    // Other text has no effect until applySearch() is called with it.
    if (text.isEmpty())
        applySearch(text);
}

void GroupListPageModel::firstFrameShown()
{
    if (started_)
        return;
    started_ = true;
    spawn(sync(), kGroupListTag);
}

QCoro::Task<> GroupListPageModel::sync()
{
    if (syncing_ || !services_.contacts)
        co_return;
    // Stays set after the sync has ended, so further calls return at once until pullRefresh()
    // clears it.
    syncing_ = true;
    try {
        co_await services_.contacts->syncFromServer();
    } catch (const OwnerGone&) {
        // Listed before std::exception so that it passes on and is not logged as a failed sync.
        throw;
    } catch (const std::exception& e) {
        logEvent(kGroupListTag, QStringLiteral("同步失败：") + QString::fromUtf8(e.what()));
    }
}

void GroupListPageModel::pullRefresh()
{
    syncing_ = false;
    // The lambda captures nothing and takes the page as a parameter: a parameter is copied into
    // the coroutine's frame, while captures would die with the temporary lambda, before a
    // suspended coroutine resumes.
    spawn(
        [](GroupListPageModel* self) -> QCoro::Task<> {
            // Every way out ends the pull, a failure passed on included; once
            // the page is gone nothing of it is touched.
            const BusyFlag busy(self, self->refreshing_, [self] { emit self->changed(); });
            co_await self->sync();
        }(this),
        kGroupListTag);
}

void GroupListPageModel::openChat(int row)
{
    // The index counts in the filtered rows, not in the store.
    if (row >= 0 && row < rows_.contacts().size())
        spawn(runOpenChat(rows_.contacts().at(row)), kGroupListTag);
}

// Takes the group by value, because rows_ may be rebuilt during the wait.
QCoro::Task<> GroupListPageModel::runOpenChat(Contact group)
{
    if (!services_.conversations)
        co_return;
    OwnerGuard guard(this);
    // Leaves by exception if the page is gone, so the push below does not run.
    co_await guard(services_.conversations->ensureFromContact(group));
    services_.basics.push(
        routeLocationOf(QStringLiteral("/message/chat"), {{QStringLiteral("id"), group.id}}));
}

} // namespace tessaro
