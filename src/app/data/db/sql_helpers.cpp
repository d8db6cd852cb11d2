#include "data/db/sql_helpers.h"

#include "data/model/model_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <charconv>

namespace tessaro {

SqlValue jsonIdList(const QStringList& ids)
{
    return jsonText(ids);
}

SqlValue jsonIdList(const QList<qint64>& ids)
{
    // Written by hand: QJsonValue would carry large integers as doubles. The
    // list is ASCII, so it is written as Latin-1 and widened once.
    QByteArray json;
    json.reserve(ids.size() * 21 + 2); // a sign, 19 digits and a comma each
    json += '[';
    char digits[24];
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            json += ',';
        const char* const end = std::to_chars(digits, digits + sizeof(digits), ids.at(i)).ptr;
        json.append(digits, end - digits);
    }
    json += ']';
    return QString::fromLatin1(json);
}

QString likeEscape(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == kLikeEscapeChar || c == u'%' || c == u'_')
            escaped += kLikeEscapeChar;
        escaped += c;
    }
    return escaped;
}

QString likeContains(const QString& needle)
{
    return u'%' + likeEscape(needle) + u'%';
}

} // namespace tessaro
