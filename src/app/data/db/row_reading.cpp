#include "data/db/row_reading.h"

#include "core/util/json_value.h"
#include "data/model/model_json.h"

#include <QJsonValue>

namespace tessaro::rowread {
namespace {

// A column the row does not have reads as the fallback.
bool has(const SqlRow& row, int position)
{
    return position >= 0 && position < row.values().size();
}

bool has(const SqlStepRow& row, int position)
{
    return position >= 0 && position < row.columnCount();
}

// A stored text that is the fallback itself reads as the fallback, shared
// rather than decoded into a text of its own (the same value). A kept row's
// value is a text already: nothing to spare.
bool isFallback(const SqlValue&, const QString&)
{
    return false;
}

bool isFallback(const SqlStepValue& value, const QString& fallback)
{
    if (fallback.isEmpty())
        return false;
    const QByteArrayView bytes = value.bytes();
    if (bytes.size() != fallback.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // One byte per character only for ASCII.
        if (byte >= 0x80 || byte != fallback.at(i).unicode())
            return false;
    }
    return true;
}

// Value is a kept row's SqlValue or a stepping row's SqlStepValue: both read
// alike.
template <typename Value> QString textOf(const Value& value, const QString& fallback)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        return fallback;
    case SqlValue::Type::Real:
        return asText(QJsonValue(value.toDouble()), fallback);
    case SqlValue::Type::Integer:
        break;
    default:
        if (isFallback(value, fallback))
            return fallback;
        break;
    }
    QString text = value.toText();
    return text.isEmpty() ? fallback : text;
}

template <typename Value> qint64 integerOf(const Value& value, qint64 fallback)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        return fallback;
    case SqlValue::Type::Integer:
        return value.toInt64();
    case SqlValue::Type::Real:
        return asInt(QJsonValue(value.toDouble()), fallback);
    default:
        return asInt(QJsonValue(value.toText()), fallback);
    }
}

bool holdsText(SqlValue::Type type)
{
    return type == SqlValue::Type::Text || type == SqlValue::Type::Blob;
}

} // namespace

ColumnPositions::ColumnPositions(std::initializer_list<const char*> columns)
{
    columns_.reserve(qsizetype(columns.size()));
    for (const char* column : columns)
        columns_.append(QString::fromLatin1(column));
}

const QList<int>& ColumnPositions::in(const QStringList& result)
{
    if (&result != result_) {
        result_ = &result;
        positions_.clear();
        positions_.reserve(columns_.size());
        for (const QString& column : std::as_const(columns_))
            positions_.append(int(result.indexOf(column)));
    }
    return positions_;
}

QString text(const SqlRow& row, int position, const QString& fallback)
{
    return has(row, position) ? textOf(row.values().at(position), fallback) : fallback;
}

QString text(const SqlStepRow& row, int position, const QString& fallback)
{
    return has(row, position) ? textOf(row.at(position), fallback) : fallback;
}

qint64 integer(const SqlRow& row, int position, qint64 fallback)
{
    return has(row, position) ? integerOf(row.values().at(position), fallback) : fallback;
}

qint64 integer(const SqlStepRow& row, int position, qint64 fallback)
{
    return has(row, position) ? integerOf(row.at(position), fallback) : fallback;
}

QJsonObject jsonMap(const SqlRow& row, int position)
{
    if (!has(row, position))
        return {};
    const SqlValue& value = row.values().at(position);
    if (!holdsText(value.type()))
        return {};
    return mapFromJsonText(value.toText());
}

QJsonObject jsonMap(const SqlStepRow& row, int position)
{
    if (!has(row, position))
        return {};
    const SqlStepValue value = row.at(position);
    if (!holdsText(value.type()))
        return {};
    // Straight from the stored bytes: no text is decoded only to be encoded
    // again for the parser.
    return mapFromJsonUtf8(value.bytes());
}

} // namespace tessaro::rowread
