#include "core/util/uuid.h"

#include <QUuid>

namespace tessaro {

// Client-side ids are deduplication keys, so they come from the system's
// secure generator (QUuid::createUuid sets the version and variant bits);
// Qt writes the hex digits in lower case.
QString uuidV4()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace tessaro
