/*
 * Searches the friend and group lists already held by the window and opens the contact that is
 * chosen. A new keyword, scope or contact list leads to recompute(), which runs the search over
 * both lists again and refills the two result models. openContact() looks only in those results,
 * so it can open just what the current search found.
 */
#include "features/search/search_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/router/route_location.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"
#include "domain/search/local_search.h"


namespace tessaro {

namespace {
const QString kSearchPageTag = QStringLiteral("[搜索]");
} // namespace

SearchPageServices SearchPageServices::from(WindowContainer& c)
{
    SearchPageServices s;
    s.friends = &c.read(friendListProvider);
    s.groups = &c.read(groupListProvider);
    s.conversations = &c.read(conversationRepositoryProvider);
    s.basics = ScreenBasics::from(c);
    return s;
}

SearchPageModel::SearchPageModel(QObject* parent) : QObject(parent) {}

void SearchPageModel::setServices(SearchPageServices services)
{
    services_ = std::move(services);
    // Contacts may arrive or change while the page is open, and each change repeats the search
    // with the current keyword and scope.
    for (ContactListModel* list : {services_.friends.data(), services_.groups.data()})
        if (list)
            connect(list, &ContactListModel::contactsChanged, this, [this] { recompute(); });
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit scopeChanged();
        });
    // The lists may already be filled and would then send no signal, so the first results are
    // computed here.
    recompute();
    emit scopeChanged();
}

void SearchPageModel::componentComplete()
{
    // A friend list means setServices() has already run; its services are kept.
    if (services_.friends)
        return;
    if (std::optional<SearchPageServices> services = windowServices<SearchPageServices>(this, kSearchPageTag))
        setServices(std::move(*services));
}

void SearchPageModel::setSearchType(int type)
{
    const LocalSearchType next = LocalSearchType::fromValue(type);
    // Compared after conversion, so a number that maps to the current scope causes neither a new
    // search nor a signal.
    if (next == scope_)
        return;
    scope_ = next;
    recompute();
    emit scopeChanged();
}

void SearchPageModel::setKeyword(const QString& keyword)
{
    if (keyword == keyword_)
        return;
    keyword_ = keyword;
    recompute();
}

// Always starts from the complete lists instead of narrowing the last results, so a shortened
// keyword brings contacts back. A missing list adds no candidates.
void SearchPageModel::recompute()
{
    QList<Contact> candidates;
    if (services_.friends)
        candidates += services_.friends->contacts();
    if (services_.groups)
        candidates += services_.groups->contacts();
    const LocalSearchResults results = localSearch(candidates, keyword_, scope_);
    friendResults_.setContacts(results.friends);
    groupResults_.setContacts(results.groups);
    emit resultsChanged();
}

bool SearchPageModel::empty() const
{
    return friendResults_.count() == 0 && groupResults_.count() == 0;
}

QString SearchPageModel::t(const QString& key) const
{
    return services_.basics.text(key);
}

QString SearchPageModel::tr(const QString& key) const
{
    return t(key);
}

QString SearchPageModel::title() const
{
    return t(scope_.titleKey());
}

void SearchPageModel::openContact(const QString& id, bool isGroup)
{
    // The two kinds are searched apart, so a friend and a group with the same id are not confused.
    // An id no longer among the results opens nothing.
    const QList<Contact>& list = isGroup ? groupResults_.contacts() : friendResults_.contacts();
    for (const Contact& c : list)
        if (c.id == id) {
            spawn(runOpen(c), kSearchPageTag);
            return;
        }
}

// Takes a copy of the contact, because a recompute() during the wait refills the result models and
// would leave a reference dangling.
QCoro::Task<> SearchPageModel::runOpen(Contact contact)
{
    // Only a person found in the contacts scope leads to the detail page. A group, or a person
    // found in another scope, leads to the chat.
    if (scope_ == LocalSearchType::contacts && contact.isGroup == 0) {
        services_.basics.push(
            routeLocationOf(QStringLiteral("/contacts/detail"), {{QStringLiteral("id"), contact.id}}));
        co_return;
    }
    OwnerGuard guard(this);
    // Awaited before the push, so the chat page opens only after the repository has finished; if
    // this throws, no page is opened.
    if (services_.conversations)
        co_await guard(services_.conversations->ensureFromContact(contact));
    services_.basics.push(
        routeLocationOf(QStringLiteral("/message/chat"), {{QStringLiteral("id"), contact.id}}));
}

} // namespace tessaro
