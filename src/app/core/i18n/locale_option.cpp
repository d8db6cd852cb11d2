/*
 * Holds the fixed list of languages with their codes and own names, and answers whether a code is
 * in it. The match is exact, so "zh" or "EN" is refused.
 */
#include "core/i18n/locale_option.h"

namespace tessaro {

const QList<LocaleOption>& supportedLocales()
{
    // Built once on first use and kept until exit, so the returned reference stays valid.
    static const QList<LocaleOption> options = {
        {QStringLiteral("zh-Hans"), QStringLiteral("简体中文")},
        {QStringLiteral("zh-Hant"), QStringLiteral("繁體中文")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
    };
    return options;
}

bool isSupportedLocaleCode(QStringView code)
{
    for (const auto& option : supportedLocales())
        if (option.code == code)
            return true;
    return false;
}

} // namespace tessaro
