/*
 * Formats a language choice as one line of text, spelling the flag out as a word.
 */
#include "core/i18n/locale_choice.h"

namespace tessaro {

QString LocaleChoice::toString() const
{
    return QStringLiteral("LocaleChoice(") + code + QStringLiteral(", followsSystem: ") +
           (followsSystem ? QStringLiteral("true") : QStringLiteral("false")) + u')';
}

} // namespace tessaro
