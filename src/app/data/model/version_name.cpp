/*
 * Ranks version names number by number instead of as text, so "1.10" is above "1.9":
 * versionPartsOf splits both names and the first differing place decides.
 */
#include "data/model/version_name.h"

#include <QRegularExpression>

namespace tessaro {

QList<qint64> versionPartsOf(const QString& name)
{
    static const QRegularExpression leadingNumber(QStringLiteral("^\\D*(\\d+)"));
    QList<qint64> parts;
    for (const QString& part : name.split(u'.')) {
        // The digits end at the first other character, so "2-rc3" gives 2. An empty name still has
        // one empty part and gives a single 0.
        const QRegularExpressionMatch match = leadingNumber.match(part.trimmed());
        // Too many digits for a number reads as no number.
        parts.append(match.hasMatch() ? match.captured(1).toLongLong() : 0);
    }
    return parts;
}

int compareVersionNames(const QString& first, const QString& second)
{
    const QList<qint64> a = versionPartsOf(first);
    const QList<qint64> b = versionPartsOf(second);
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = i < a.size() ? a.at(i) : 0;
        const qint64 y = i < b.size() ? b.at(i) : 0;
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

} // namespace tessaro
