#pragma once

#include "data/repo/row_diff_list_model.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace tessaro {

// One row of the contacts list: an entry row (friend applications, groups, a
// system account) or a friend. A friend row carries its own section letter
// and whether it opens that section, so the letter's header is drawn with
// the row and always names the row's own section.
struct ContactPageRow {
    enum class Kind { entry, person };

    Kind kind = Kind::person;
    // The entry's key ("newFriends", "groups", "system:<id>") or the friend's id.
    QString key;
    // Entries: their label, icon, tile colour and badge text.
    QString label;
    QString icon;
    QString color;
    QString badge;
    // Friends: what the row shows, and its section.
    QString displayName;
    QString realName;
    QString avatar;
    qint64 isOnline = 0;
    QString letter;
    bool opensSection = false;

    bool operator==(const ContactPageRow&) const = default;
};

// The contacts list for QML: the entry rows first, then the friends in
// section order. Applied as row changes, so an entry that arrives late (the
// friend applications once the configuration is known) is inserted above
// the others without moving the view away from the top.
class ContactRowsModel final : public RowDiffListModel<ContactPageRow> {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        LabelRole,
        IconRole,
        ColorRole,
        BadgeRole,
        DisplayNameRole,
        RealNameRole,
        AvatarRole,
        IsOnlineRole,
        LetterRole,
        OpensSectionRole,
    };

    explicit ContactRowsModel(QObject* parent = nullptr);

    [[nodiscard]] const QList<ContactPageRow>& rows() const { return rows_; }
    [[nodiscard]] int count() const { return int(rows_.size()); }
    void setRows(const QList<ContactPageRow>& rows);
    // The row of a section's first friend, or -1.
    [[nodiscard]] int rowOfLetter(const QString& letter) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void rowsChanged();

private:
    QList<ContactPageRow> rows_;
};

} // namespace tessaro
