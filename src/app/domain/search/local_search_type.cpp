/*
 * Maps a loosely typed page value to a search scope.
 */
#include "domain/search/local_search_type.h"

#include "core/util/json_value.h"

namespace tessaro {

LocalSearchType LocalSearchType::fromValue(const QVariant& value)
{
    bool ok = false;
    const qint64 code = asText(value).trimmed().toLongLong(&ok);
    if (ok) {
        // " 2 " gives contacts; "9" parses but matches no code, so it gives all.
        for (const LocalSearchType& scope : {all, contacts, groups}) {
            if (scope.code() == code)
                return scope;
        }
    }
    return all;
}

} // namespace tessaro
