/*
 * Holds a list of maps for QML and, in apply(), turns each new list into row changes where the ids
 * allow it and into a full reset where they do not, signalling the count only when it differs.
 */
#include "features/news/news_rows_model.h"

namespace tessaro {

NewsRowsModel::NewsRowsModel(QString idKey, QObject* parent)
    : RowDiffListModel<QVariantMap>(parent), idKey_(std::move(idKey))
{
}

void NewsRowsModel::apply(const QVariantList& next)
{
    QList<QVariantMap> maps;
    maps.reserve(next.size());
    for (const QVariant& value : next)
        maps.append(value.toMap());
    const int before = count();
    const auto idOf = [this](const QVariantMap& row) { return row.value(idKey_).toString(); };
    // False means the diff was not applied. The swap must then sit between the begin and end
    // calls, so that views drop their old indexes.
    if (!applyRows(rows_, maps, idOf, [](const auto&, const auto&) {})) {
        beginResetModel();
        rows_ = maps;
        endResetModel();
    }
    if (count() != before)
        emit countChanged();
}

int NewsRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, being a row, has no children.
    return parent.isValid() ? 0 : count();
}

QVariant NewsRowsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || role != RowRole)
        return {};
    return rows_.at(index.row());
}

QHash<int, QByteArray> NewsRowsModel::roleNames() const
{
    return {{RowRole, QByteArrayLiteral("row")}};
}

} // namespace tessaro
