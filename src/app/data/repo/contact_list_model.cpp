/*
 * Turns whole contact lists into row changes for views. Every list the followed watch hands over,
 * and the latest one it already holds, goes through setContacts, which drops an identical list,
 * tries a row-wise update and falls back to a model reset. Views then read the stored rows through
 * data, by the role names given to QML.
 */
#include "data/repo/contact_list_model.h"

namespace tessaro {

ContactListModel::ContactListModel(QObject* parent) : RowDiffListModel<Contact>(parent) {}

namespace {
// Contact's equality leaves out the account and the extra keys.
bool sameContact(const Contact& a, const Contact& b)
{
    return a == b && a.account == b.account && a.extra == b.extra;
}
} // namespace

void ContactListModel::setContacts(const QList<Contact>& contacts)
{
    // The sizes are compared first because std::equal with three iterators reads as many elements
    // of contacts_ as the new list has; a shorter contacts_ would be read past its end. An
    // identical list returns here and emits nothing.
    if (contacts.size() == contacts_.size()
        && std::equal(contacts.begin(), contacts.end(), contacts_.begin(), sameContact))
        return;
    const bool applied = applyRows(
        contacts_, contacts, [](const Contact& c) { return c.id; },
        [](const std::optional<Contact>&, const std::optional<Contact>&) {}, sameContact);
    // When the rows cannot be applied one by one, as with a repeated id, the whole list is swapped
    // inside a reset.
    if (!applied) {
        beginResetModel();
        contacts_ = contacts;
        endResetModel();
    }
    emit contactsChanged();
}

void ContactListModel::follow(ContactDao::Watch watch)
{
    watch_ = std::move(watch);
    watch_.onChange([this](const QList<Contact>& list) { setContacts(list); });
    // A list the watch already holds is shown at once instead of waiting for the next change.
    if (const QList<Contact>* latest = watch_.latest())
        setContacts(*latest);
}

int ContactListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(contacts_.size());
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Contact& c = contacts_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c.title();
    case IdRole:
        return c.id;
    case DisplayNameRole:
        return c.displayName;
    case RealNameRole:
        return c.realName;
    case AvatarRole:
        return c.avatar;
    case IsGroupRole:
        return c.isGroup;
    case IndexLetterRole:
        return c.indexLetter;
    case NamePyRole:
        return c.namePy;
    case AccountRole:
        return c.account;
    case IsOnlineRole:
        return c.isOnline;
    case RoleRole:
        return c.role;
    case OwnerIdRole:
        return c.ownerId;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactListModel::roleNames() const
{
    return {
        {IdRole, "contactId"},  {DisplayNameRole, "displayName"}, {RealNameRole, "realName"},
        {AvatarRole, "avatar"}, {IsGroupRole, "isGroup"},         {IndexLetterRole, "indexLetter"},
        {NamePyRole, "namePy"}, {AccountRole, "account"},         {IsOnlineRole, "isOnline"},
        {RoleRole, "role"},     {OwnerIdRole, "ownerId"},
    };
}

} // namespace tessaro
