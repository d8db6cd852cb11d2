/*
 * Turns the window's friend list, system contacts, pending count and session into the rows,
 * letters and texts that the contacts page binds to. attach() wires the stores' signals either to
 * rebuild(), which regroups the friends, or to entriesChanged. Both friendsChanged and
 * entriesChanged end in rebuildRows(), so the combined list is put together in one place. The
 * services have to be in place before attach() runs, whether setServices() hands them over or
 * componentComplete() finds them. Navigation and the server sync go out through the same services.
 */
#include "features/contacts/contacts_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/router/route_location.h"
#include "core/store/session_store.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/contact_repository.h"
#include "data/repo/pending_apply_count.h"
#include "domain/contacts/contact_index.h"
#include "features/conversations/tile_presentation.h"


namespace tessaro {

namespace {
const QString kContactsTag = QStringLiteral("[通讯录]");
// Written by entries() and cut off again by openEntry(). The prefix keeps an account's id from
// being mistaken for the fixed keys "newFriends" and "groups".
const QString kSystemPrefix = QStringLiteral("system:");
} // namespace

// The two lists, the pending count and the session land in QPointers and read as null once their
// object is destroyed. The repository is a plain pointer, so it has to outlive the use made of it.
ContactsPageServices ContactsPageServices::from(WindowContainer& c)
{
    ContactsPageServices s;
    s.friends = &c.read(friendListProvider);
    s.systems = &c.read(systemContactProvider);
    s.pending = &c.read(pendingApplyCountProvider);
    s.session = &c.read(sessionStoreProvider);
    s.repo = &c.read(contactRepositoryProvider);
    s.basics = ScreenBasics::from(c);
    return s;
}

ContactsPageModel::ContactsPageModel(QObject* parent) : QObject(parent)
{
    // Every change of the entries or the friends reaches the list's rows.
    connect(this, &ContactsPageModel::entriesChanged, this, &ContactsPageModel::rebuildRows);
    // Connected in the constructor, so the rows already follow when attach() emits its first
    // signals.
    connect(this, &ContactsPageModel::friendsChanged, this, &ContactsPageModel::rebuildRows);
}

void ContactsPageModel::setServices(ContactsPageServices services)
{
    services_ = std::move(services);
    attach();
}

// Services given earlier through setServices() win: the window is asked only while there is no
// friend list. If it has none to give, the page stays unattached and its getters return their
// defaults.
void ContactsPageModel::componentComplete()
{
    if (services_.friends)
        return;
    if (std::optional<ContactsPageServices> services =
            windowServices<ContactsPageServices>(this, kContactsTag)) {
        services_ = std::move(*services);
        attach();
    }
}

// Each service is optional: a null one leaves its signals unconnected. The calls at the end are
// needed because the connections report later changes only, while the stores may already hold
// data.
void ContactsPageModel::attach()
{
    if (services_.friends)
        connect(services_.friends, &ContactListModel::contactsChanged, this, [this] { rebuild(); });
    // System accounts appear only among the entries, so the friends need no regrouping here.
    if (services_.systems)
        connect(services_.systems, &ContactListModel::contactsChanged, this,
                &ContactsPageModel::entriesChanged);
    if (services_.pending) {
        connect(services_.pending, &PendingApplyCount::countChanged, this,
                &ContactsPageModel::entriesChanged);
        // The page starts showing the count: ask for it.
        services_.pending->refresh();
    }
    if (services_.session)
        connect(services_.session, &SessionStore::stateChanged, this, [this] {
            emit sessionChanged();
            emit entriesChanged();
        });
    // A new language changes the entry labels and also countText, which QML reads again on
    // friendsChanged. The friends keep their grouping.
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            emit entriesChanged();
            emit friendsChanged();
        });
    rebuild();
    emit sessionChanged();
    emit entriesChanged();
}

// Groups the friends by index letter, then flattens the groups into one list in section order: a
// group A of two and a group B of one give three contacts lettered A, A, B. The index bar's
// letters come from the same groups, so bar and list agree. Both members are set before
// friendsChanged, because its listeners read them at once.
void ContactsPageModel::rebuild()
{
    const QList<Contact> friends =
        services_.friends ? services_.friends->contacts() : QList<Contact>{};
    const QList<ContactGroup> groups = groupByIndex(friends);
    QList<Contact> flat;
    flat.reserve(friends.size());
    for (const ContactGroup& group : groups)
        for (Contact c : group.contacts) {
            // The section the row is listed under.
            c.indexLetter = group.letter;
            flat.append(std::move(c));
        }
    sections_.setContacts(flat);
    letters_ = indexBarLetters(groups);
    emit friendsChanged();
}

// The entries come first, so a friend's row number is its position in sections_ plus the number of
// entries. That is why rowOfLetter() asks rows_ and not sections_.
void ContactsPageModel::rebuildRows()
{
    QList<ContactPageRow> rows;
    for (const QVariant& value : entries()) {
        const QVariantMap entry = value.toMap();
        ContactPageRow row;
        row.kind = ContactPageRow::Kind::entry;
        row.key = entry.value(QStringLiteral("key")).toString();
        row.label = entry.value(QStringLiteral("label")).toString();
        row.icon = entry.value(QStringLiteral("icon")).toString();
        row.color = entry.value(QStringLiteral("color")).toString();
        row.badge = entry.value(QStringLiteral("badge")).toString();
        rows.append(row);
    }
    // The letter of the friend before. Letters A, A, B give opensSection true, false, true. This
    // relies on sections_ being in section order; otherwise one letter would open several
    // sections.
    QString letter;
    for (const Contact& c : sections_.contacts()) {
        ContactPageRow row;
        row.key = c.id;
        row.displayName = c.displayName;
        row.realName = c.realName;
        row.avatar = c.avatar;
        row.isOnline = c.isOnline;
        row.letter = c.indexLetter;
        row.opensSection = c.indexLetter != letter;
        letter = c.indexLetter;
        rows.append(row);
    }
    rows_.setRows(rows);
}

QString ContactsPageModel::t(const QString& key) const
{
    return services_.basics.text(key);
}

// Built afresh on each read from the stores and the current translations, so there is no cached
// copy to keep in step; a change only has to emit entriesChanged.
QVariantList ContactsPageModel::entries() const
{
    const auto entry = [](const QString& key, const QString& label, const QString& icon,
                          const QString& color, const QString& badge) {
        return QVariantMap{{QStringLiteral("key"), key},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("icon"), icon},
                           {QStringLiteral("color"), color},
                           {QStringLiteral("badge"), badge}};
    };
    QVariantList out;
    // Without a session this entry is left out, and it appears once a state change brings run mode
    // 2. A pending count of 0 leaves the badge empty, while 3 is formatted by badgeCountText().
    if (services_.session && services_.session->state().config.sysInfo.runMode == 2) {
        const int pending = services_.pending ? services_.pending->count() : 0;
        out.append(entry(QStringLiteral("newFriends"), t(QStringLiteral("friend.newApply")),
                         QStringLiteral("qrc:/assets/icons/person-add-white.svg"),
                         QStringLiteral("#FA9E3B"), pending > 0 ? badgeCountText(pending) : QString()));
    }
    out.append(entry(QStringLiteral("groups"), t(QStringLiteral("user.group")),
                     QStringLiteral("qrc:/assets/icons/groups-white.svg"), QStringLiteral("#07C160"),
                     QString()));
    if (services_.systems)
        for (const Contact& c : services_.systems->contacts())
            out.append(entry(kSystemPrefix + c.id, t(QStringLiteral("user.systemNotice")),
                             QStringLiteral("qrc:/assets/icons/megaphone-white.svg"),
                             QStringLiteral("#2781D7"), QString()));
    return out;
}

// The qualified name reaches the free function; a plain friendCount here would find this method
// instead.
int ContactsPageModel::friendCount() const
{
    return tessaro::friendCount(sections_.contacts());
}

QString ContactsPageModel::countText() const
{
    return services_.basics.text(QStringLiteral("friend.contactNum"),
                                 {{QStringLiteral("count"), QString::number(friendCount())}});
}

bool ContactsPageModel::circleAvatar() const
{
    return services_.session && services_.session->state().setting.circleAvatar;
}

// Without a session this falls back to true, whereas circleAvatar() falls back to false.
bool ContactsPageModel::onlineShown() const
{
    return !services_.session || services_.session->state().config.chatInfo.online == 1;
}

int ContactsPageModel::rowOfLetter(const QString& letter) const
{
    return rows_.rowOfLetter(letter);
}

// The flag is set before the sync starts, so a repeated call does nothing even while the first
// sync is running. refresh() has no such limit.
void ContactsPageModel::firstFrameShown()
{
    if (synced_)
        return;
    synced_ = true;
    refresh();
}

void ContactsPageModel::refresh()
{
    spawn(runRefresh(), kContactsTag);
}

// refreshFinished is emitted even without a repository, so a pull to refresh that waits for it can
// end. The wait goes through a guard tied to this object because the code after it uses the object
// again.
QCoro::Task<> ContactsPageModel::runRefresh()
{
    OwnerGuard guard(this);
    if (services_.repo)
        co_await guard(
            syncLogged(services_.repo->syncFromServer(), kContactsTag, QStringLiteral("同步失败：")));
    emit refreshFinished();
}

// Reverses the keys made by entries(): "system:42" opens the chat with id 42, while a bare
// "system:" or an unknown key does nothing.
void ContactsPageModel::openEntry(const QString& key)
{
    if (key == u"newFriends")
        services_.basics.push(QStringLiteral("/contacts/friend"));
    else if (key == u"groups")
        services_.basics.push(QStringLiteral("/contacts/group"));
    else if (key.startsWith(kSystemPrefix) && key.size() > kSystemPrefix.size())
        services_.basics.push(routeLocationOf(QStringLiteral("/message/chat"),
                                           {{QStringLiteral("id"), key.mid(kSystemPrefix.size())}}));
}

void ContactsPageModel::openDetail(const QString& userId)
{
    if (!userId.isEmpty())
        services_.basics.push(routeLocationOf(QStringLiteral("/contacts/detail"),
                                           {{QStringLiteral("id"), userId}}));
}

} // namespace tessaro
