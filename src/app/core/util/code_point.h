#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace tessaro {

// A Unicode scalar value written in ASCII digits of the given base (10 or 16):
// 1 to 0x10FFFF and not a surrogate. Anything else (no digits, a foreign
// digit, zero, a surrogate, a value of any length beyond the range) gives none;
// reading stops as soon as the value leaves the range, so no length overflows.
[[nodiscard]] inline std::optional<char32_t> parseCodePoint(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    char32_t value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * char32_t(base) + char32_t(digit);
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    if (value < 1 || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return value;
}

inline void appendCodePoint(QString& out, char32_t cp)
{
    if (QChar::requiresSurrogates(cp)) {
        out += QChar(QChar::highSurrogate(cp));
        out += QChar(QChar::lowSurrogate(cp));
    } else {
        out += QChar(char16_t(cp));
    }
}

} // namespace tessaro
