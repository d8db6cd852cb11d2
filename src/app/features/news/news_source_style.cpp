/*
 * Finds a news source's badge by a linear search through a small fixed table, and falls through to
 * one default when no row matches. The length of the label found there then decides how large its
 * text is drawn.
 */
#include "features/news/news_source_style.h"

namespace tessaro {

NewsSourceStyle NewsSourceStyle::of(const QString& key)
{
    struct Row {
        const char16_t* key;
        QRgb color;
        const char16_t* label;
    };
    static constexpr Row rows[] = {
        {u"ithome", 0xFFD7312C, u"IT"},  {u"sspai", 0xFFB01C25, u"\u6D3E"},
        {u"ifanr", 0xFF1E7FE0, u"\u7231"}, {u"geekpark", 0xFF00838F, u"\u6781"},
        {u"tmtpost", 0xFF455A64, u"\u949B"}, {u"jiemian", 0xFF1751A0, u"\u754C"},
        {u"solidot", 0xFF2E7D46, u"S"},  {u"cnbeta", 0xFF263238, u"CB"},
        {u"qbitai", 0xFF6A3DE8, u"\u91CF"}, {u"infoq", 0xFF0E7C7B, u"IQ"},
        {u"appinn", 0xFFE8730C, u"\u5C0F"}, {u"xinghua", 0xFFB4881F, u"\u5174"},
    };
    for (const Row& row : rows) {
        // The match is exact and case-sensitive: "IThome" gets the default.
        if (key == QStringView(row.key))
            return {QColor::fromRgba(row.color), QString::fromUtf16(row.label)};
    }
    return {QColor::fromRgba(0xFF07C160), QStringLiteral("N")};
}

double NewsSourceStyle::fontSize(double diameter) const
{
    // For a diameter of 40, "S" gets 18.8 and the two-character "CB" gets 15.
    return label.size() == 1 ? diameter * 0.47 : diameter * 0.375;
}

} // namespace tessaro
