#pragma once

#include "data/db/contact_dao.h"
#include "data/model/contact.h"

#include "data/repo/row_diff_list_model.h"

#include <QList>

namespace tessaro {

// A contact list for QML: one row per contact, in the order given. A new list
// that differs is applied as row changes (removals, moves, inserts, changed
// rows), so views keep their scroll position and selection, then
// contactsChanged is emitted. A list that repeats an id resets the model.
class ContactListModel final : public RowDiffListModel<Contact> {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY contactsChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DisplayNameRole,
        RealNameRole,
        AvatarRole,
        IsGroupRole,
        IndexLetterRole,
        NamePyRole,
        AccountRole,
        IsOnlineRole,
        RoleRole,
        OwnerIdRole,
    };

    explicit ContactListModel(QObject* parent = nullptr);

    [[nodiscard]] const QList<Contact>& contacts() const { return contacts_; }
    [[nodiscard]] int count() const { return int(contacts_.size()); }
    void setContacts(const QList<Contact>& contacts);
    // Shows every list the watch delivers, from its latest one on.
    void follow(ContactDao::Watch watch);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void contactsChanged();

private:
    QList<Contact> contacts_;
    ContactDao::Watch watch_;
};

} // namespace tessaro
