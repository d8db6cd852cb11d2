#pragma once

#include "data/repo/row_diff_list_model.h"

#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// A list of plain maps for a Repeater or ListView, one role "row" holding the
// whole map. Each new list is applied as row changes keyed by the map's id
// key, so expanding one card or a new search letter never recreates the
// delegates of the rows that stayed.
class NewsRowsModel final : public RowDiffListModel<QVariantMap> {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { RowRole = Qt::UserRole + 1 };

    explicit NewsRowsModel(QString idKey, QObject* parent = nullptr);

    // A list that repeats an id cannot be diffed and is applied as a reset.
    void apply(const QVariantList& next);

    [[nodiscard]] int count() const { return int(rows_.size()); }
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QString idKey_;
    QList<QVariantMap> rows_;
};

} // namespace tessaro
