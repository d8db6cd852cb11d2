/*
 * Serves the contacts page as one flat list in which entries and people are rows of the same type,
 * told apart by their kind. setRows replaces the content, by row changes where possible and by a
 * reset otherwise, and data and roleNames hand the fields to QML. rowOfLetter finds the row to
 * scroll to for a letter.
 */
#include "features/contacts/contact_rows_model.h"

namespace tessaro {

namespace {

// Entries and friends share the list: their ids never meet.
QString idOf(const ContactPageRow& row)
{
    // An entry and a person that both have the key "a" become "e:a" and "p:a".
    return (row.kind == ContactPageRow::Kind::entry ? QStringLiteral("e:") : QStringLiteral("p:"))
           + row.key;
}

} // namespace

ContactRowsModel::ContactRowsModel(QObject* parent) : RowDiffListModel<ContactPageRow>(parent) {}

void ContactRowsModel::setRows(const QList<ContactPageRow>& rows)
{
    if (rows == rows_)
        return;
    // When applyRows returns false the list is replaced in a model reset, which makes attached
    // views rebuild their rows.
    if (!applyRows(rows_, rows, idOf, [](const auto&, const auto&) {})) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
    emit rowsChanged();
}

int ContactRowsModel::rowOfLetter(const QString& letter) const
{
    // Entries are skipped even if they carry a letter. The first exact match wins, so with rows
    // sorted by letter this is the top of its section.
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_.at(i).kind == ContactPageRow::Kind::person && rows_.at(i).letter == letter)
            return int(i);
    return -1;
}

int ContactRowsModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent reports none.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ContactRowsModel::data(const QModelIndex& index, int role) const
{
    // Refuses an index of another model or one past the end, which keeps the access to rows_ below
    // in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContactPageRow& row = rows_.at(index.row());
    switch (role) {
    case KindRole:
        return row.kind == ContactPageRow::Kind::entry ? QStringLiteral("entry")
                                                        : QStringLiteral("person");
    case KeyRole:
        return row.key;
    case LabelRole:
        return row.label;
    case IconRole:
        return row.icon;
    case ColorRole:
        return row.color;
    case BadgeRole:
        return row.badge;
    case DisplayNameRole:
        return row.displayName;
    case RealNameRole:
        return row.realName;
    case AvatarRole:
        return row.avatar;
    case IsOnlineRole:
        return row.isOnline;
    case LetterRole:
        return row.letter;
    case OpensSectionRole:
        return row.opensSection;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactRowsModel::roleNames() const
{
    // Delegates bind to these strings, and a renamed one breaks them without a compile error. Two
    // differ from the row's fields: key is "rowKey" and color is "tileColor".
    return {{KindRole, "kind"},
            {KeyRole, "rowKey"},
            {LabelRole, "label"},
            {IconRole, "icon"},
            {ColorRole, "tileColor"},
            {BadgeRole, "badge"},
            {DisplayNameRole, "displayName"},
            {RealNameRole, "realName"},
            {AvatarRole, "avatar"},
            {IsOnlineRole, "isOnline"},
            {LetterRole, "letter"},
            {OpensSectionRole, "opensSection"}};
}

} // namespace tessaro
