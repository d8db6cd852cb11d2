/*
 * Joins tag and escaped text in one string, masks that whole string, and sends it to Qt's info
 * log.
 */
#include "core/util/log.h"

#include "core/util/redact.h"

#include <QDebug>

namespace tessaro {

void logEvent(QStringView tag, QStringView text)
{
    QString line;
    line.reserve(tag.size() + text.size() + 1);
    line += tag;
    if (!tag.isEmpty() && !tag.endsWith(u' ') && !text.isEmpty())
        line += u' ';
    for (QChar c : text) {
        if (c == u'\n')
            line += QStringLiteral("\\n");
        else if (c == u'\r')
            line += QStringLiteral("\\r");
        else
            line += c;
    }
    // Without noquote(), QDebug would quote the line and double the backslashes added above.
    qInfo().noquote() << redactSecrets(line);
}

} // namespace tessaro
