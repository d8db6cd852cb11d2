#pragma once

#include "data/db/sql_value.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tessaro {

// Many ids travel as one bound JSON array, read back in SQL with
//     ... column IN (SELECT value FROM json_each(?))
// so a list of any length needs one parameter (SQLite caps the number of
// parameters of a statement) and no SQL text is built from the ids.
[[nodiscard]] SqlValue jsonIdList(const QStringList& ids);
[[nodiscard]] SqlValue jsonIdList(const QList<qint64>& ids);

// The escape character of likeEscape; a pattern made with it is bound and
// used as "column LIKE ? ESCAPE '\'".
inline constexpr QChar kLikeEscapeChar = u'\\';

// Escapes "\", "%" and "_" so the text matches only itself inside a LIKE
// pattern with ESCAPE '\'.
[[nodiscard]] QString likeEscape(const QString& text);
// A LIKE pattern (ESCAPE '\') that matches any text containing needle.
[[nodiscard]] QString likeContains(const QString& needle);

} // namespace tessaro
