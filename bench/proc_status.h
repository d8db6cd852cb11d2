#pragma once

#include <QByteArray>
#include <QList>

// The number after a field's name in /proc/self/status or smaps_rollup
// ("VmRSS:   12345 kB" gives 12345), -1 when the field is not there.
inline long procStatusField(const QByteArray& text, const char* name)
{
    const int at = text.indexOf(QByteArray("\n") + name);
    if (at < 0)
        return -1;
    const int start = at + 1 + int(qstrlen(name));
    return text.mid(start, text.indexOf('\n', start) - start)
        .trimmed()
        .split(' ')
        .value(0)
        .toLong();
}
