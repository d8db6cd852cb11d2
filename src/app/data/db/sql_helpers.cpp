#include "data/db/sql_helpers.h"

#include "data/model/model_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tessaro {

SqlValue jsonIdList(const QStringList& ids)
{
    return jsonText(ids);
}

SqlValue jsonIdList(const QList<qint64>& ids)
{
    // Written by hand: QJsonValue would carry large integers as doubles.
    QString json;
    json.reserve(ids.size() * 8 + 2);
    json += u'[';
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            json += u',';
        json += QString::number(ids.at(i));
    }
    json += u']';
    return json;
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
