/*
 * Runs a user search for a page and holds the answer for a QML list. A submitted keyword gets a
 * number, goes to the repository and, if still the newest when the answer comes, fills the row
 * model; a row index later leads from there to a person's page or chat. Without the search
 * repository no request is sent. The row model reports its own changes, while the page's other
 * state shares the changed signal.
 */
#include "features/people/user_search_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/router/route_location.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/search_repository.h"

namespace tessaro {

namespace {
const QString kUserSearchTag = QStringLiteral("[搜索用户]");
} // namespace

void UserSearchRows::setRows(const QList<UserSearchResult>& rows)
{
    if (rows == rows_)
        return;
    // People are matched by user id, so a person found by two searches in a row keeps their row.
    if (!applyRows(
            rows_, rows, [](const UserSearchResult& r) { return r.userId; },
            [](const std::optional<UserSearchResult>&, const std::optional<UserSearchResult>&) {})) {
        // The server named someone twice: the list cannot be applied row by row.
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
}

int UserSearchRows::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant UserSearchRows::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const UserSearchResult& r = rows_.at(index.row());
    switch (role) {
    case UserIdRole:
        return r.userId;
    case Qt::DisplayRole:
    case NameRole:
        // Someone without a real name is listed by id: realname "" with userId "u7" shows "u7".
        return r.realname.isEmpty() ? r.userId : r.realname;
    case AvatarRole:
        return r.avatar;
    case IsFriendRole:
        return r.isFriend;
    default:
        return {};
    }
}

QHash<int, QByteArray> UserSearchRows::roleNames() const
{
    return {{UserIdRole, "userId"}, {NameRole, "name"}, {AvatarRole, "avatar"},
            {IsFriendRole, "isFriend"}};
}

UserSearchPageModel::UserSearchPageModel(QObject* parent) : QObject(parent) {}

void UserSearchPageModel::setServices(PeopleServices services)
{
    services_ = std::move(services);
    // Texts from tr carry no change signal of their own, so a new language raises revision_ for
    // bindings that read it.
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit changed();
        });
    emit changed();
}

void UserSearchPageModel::componentComplete()
{
    // Services handed over before completion win over the window's.
    if (services_.search)
        return;
    if (std::optional<PeopleServices> services = windowServices<PeopleServices>(this, kUserSearchTag))
        setServices(std::move(*services));
}

QString UserSearchPageModel::tr(const QString& key) const
{
    return services_.basics.text(key);
}

void UserSearchPageModel::search(const QString& keyword)
{
    spawn(runSearch(keyword), kUserSearchTag);
}

// The keyword is taken by value because the coroutine outlives the caller's string once it waits.
QCoro::Task<> UserSearchPageModel::runSearch(QString keyword)
{
    if (keyword.trimmed().isEmpty()) {
        if (services_.basics.toast)
            services_.basics.toast(tr(QStringLiteral("user.seachUser")));
        co_return;
    }
    if (!services_.search)
        co_return;
    OwnerGuard guard(this);
    // Counted only after the checks above, so an empty keyword leaves a running search valid.
    // Example: "an" gets 1 and "anna" gets 2; if the answer to 1 comes last, 1 != 2 and it is
    // dropped.
    const quint64 request = ++latest_;
    // The last argument ties the flag to this request, so an older search that ends does not clear
    // loading for the newer one.
    const BusyFlag busy(this, loading_, [this] { emit changed(); },
                        [this, request] { return request == latest_; });
    const QList<UserSearchResult> found = co_await guard(services_.search->searchUsers(keyword));
    // An older keyword's answer that arrives late is dropped.
    if (request != latest_)
        co_return;
    rows_.setRows(found);
    searched_ = true;
}

void UserSearchPageModel::openDetail(int row)
{
    if (row < 0 || row >= rows_.rows().size())
        return;
    services_.basics.push(routeLocationOf(QStringLiteral("/contacts/detail"),
                                          {{QStringLiteral("id"), rows_.rows().at(row).userId}}));
}

void UserSearchPageModel::sendMessage(int row)
{
    // The id is copied out of the row now, since a new search may replace the rows before the chat
    // is ready.
    if (row >= 0 && row < rows_.rows().size())
        spawn(runSendMessage(rows_.rows().at(row).userId), kUserSearchTag);
}

QCoro::Task<> UserSearchPageModel::runSendMessage(QString userId)
{
    if (!services_.search)
        co_return;
    OwnerGuard guard(this);
    if (co_await guard(services_.search->ensureChatWith(userId)))
        services_.basics.push(
            routeLocationOf(QStringLiteral("/message/chat"), {{QStringLiteral("id"), userId}}));
    else if (services_.basics.toast)
        services_.basics.toast(tr(QStringLiteral("group.noContact")));
}

} // namespace tessaro
