/*
 * Converts a stored value to the type a caller asks for, whichever type it holds. Each conversion
 * tests type() and takes the matching alternative out of the variant, so the Type enumerators must
 * stay in the order of the variant's alternatives, or std::get throws. toBlob() and toDebugText()
 * go through toText() for the types they don't handle themselves.
 */
#include "data/db/sql_value.h"

namespace tessaro {
namespace {

// The leading number of a text, as SQLite reads it for an integer column.
qint64 leadingInteger(const QString& text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    // Tried before the double, which is exact only up to 2^53: 9007199254740993 would come back as
    // 9007199254740992.
    const qint64 whole = trimmed.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = trimmed.toDouble(&ok);
    return ok ? static_cast<qint64>(real) : 0;
}

} // namespace

qint64 SqlValue::toInt64() const
{
    switch (type()) {
    case Type::Null:
        return 0;
    case Type::Integer:
        return std::get<qint64>(value_);
    case Type::Real:
        // The cast cuts toward zero: -2.7 gives -2.
        return static_cast<qint64>(std::get<double>(value_));
    case Type::Text:
        return leadingInteger(std::get<QString>(value_));
    case Type::Blob:
        return leadingInteger(QString::fromUtf8(std::get<QByteArray>(value_)));
    }
    return 0;
}

double SqlValue::toDouble() const
{
    switch (type()) {
    case Type::Null:
        return 0;
    case Type::Integer:
        return static_cast<double>(std::get<qint64>(value_));
    case Type::Real:
        return std::get<double>(value_);
    case Type::Text:
        return std::get<QString>(value_).trimmed().toDouble();
    case Type::Blob:
        return QString::fromUtf8(std::get<QByteArray>(value_)).trimmed().toDouble();
    }
    return 0;
}

QString SqlValue::toText() const
{
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Integer:
        return QString::number(std::get<qint64>(value_));
    case Type::Real:
        // Seventeen significant digits let a finite double be read back unchanged, so 0.1 is
        // written as 0.10000000000000001.
        return QString::number(std::get<double>(value_), 'g', 17);
    case Type::Text:
        return std::get<QString>(value_);
    case Type::Blob:
        return QString::fromUtf8(std::get<QByteArray>(value_));
    }
    return {};
}

QByteArray SqlValue::toBlob() const
{
    if (type() == Type::Blob)
        return std::get<QByteArray>(value_);
    if (type() == Type::Null)
        return {};
    // A number becomes its decimal digits: 12 gives the two bytes "12", not a binary form.
    return toText().toUtf8();
}

QString SqlValue::toDebugText() const
{
    switch (type()) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Blob:
        return QStringLiteral("<blob %1 bytes>").arg(std::get<QByteArray>(value_).size());
    default:
        return toText();
    }
}

} // namespace tessaro
