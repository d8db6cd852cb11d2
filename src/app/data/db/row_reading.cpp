#include "data/db/row_reading.h"

#include "core/util/json_value.h"
#include "data/model/model_json.h"

#include <QJsonValue>

namespace tessaro::rowread {
namespace {

const SqlValue* valueAt(const SqlRow& row, int position)
{
    if (position < 0 || position >= row.values().size())
        return nullptr;
    return &row.values().at(position);
}

} // namespace

ColumnPositions::ColumnPositions(std::initializer_list<const char*> columns)
{
    columns_.reserve(qsizetype(columns.size()));
    for (const char* column : columns)
        columns_.append(QString::fromLatin1(column));
}

const QList<int>& ColumnPositions::in(const SqlRow& row)
{
    const QStringList* result = &row.columnNames();
    if (result != result_) {
        result_ = result;
        positions_.clear();
        positions_.reserve(columns_.size());
        for (const QString& column : std::as_const(columns_))
            positions_.append(int(result->indexOf(column)));
    }
    return positions_;
}

QString text(const SqlRow& row, int position, const QString& fallback)
{
    const SqlValue* value = valueAt(row, position);
    if (!value)
        return fallback;
    switch (value->type()) {
    case SqlValue::Type::Null:
        return fallback;
    case SqlValue::Type::Real:
        return asText(QJsonValue(value->toDouble()), fallback);
    default: {
        QString text = value->toText();
        return text.isEmpty() ? fallback : text;
    }
    }
}

qint64 integer(const SqlRow& row, int position, qint64 fallback)
{
    const SqlValue* value = valueAt(row, position);
    if (!value)
        return fallback;
    switch (value->type()) {
    case SqlValue::Type::Null:
        return fallback;
    case SqlValue::Type::Integer:
        return value->toInt64();
    case SqlValue::Type::Real:
        return asInt(QJsonValue(value->toDouble()), fallback);
    default:
        return asInt(QJsonValue(value->toText()), fallback);
    }
}

QJsonObject jsonMap(const SqlRow& row, int position)
{
    const SqlValue* value = valueAt(row, position);
    if (!value || (value->type() != SqlValue::Type::Text && value->type() != SqlValue::Type::Blob))
        return {};
    return mapFromJsonText(value->toText());
}

} // namespace tessaro::rowread
