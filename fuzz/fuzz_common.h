#pragma once

// Shared by the libFuzzer targets: each reads the input as UTF-8 text (any
// bytes are accepted; invalid sequences become replacement characters) and
// stops with a report when a property beyond "no crash" does not hold.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tessaro::fuzz {

inline QString textOf(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Aborts, so libFuzzer saves the input, with the property and the text.
inline void require(bool holds, const char* property, const QString& text = {})
{
    if (holds)
        return;
    std::fprintf(stderr, "property failed: %s\ninput/result: %s\n", property,
                 text.left(2000).toUtf8().constData());
    std::abort();
}

} // namespace tessaro::fuzz
