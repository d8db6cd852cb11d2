/*
 * Splits a locale name into language, script and region by position and by the length and kind of
 * each piece. The name is first cut at an encoding or modifier, then divided at hyphens and
 * underscores, and the pieces are read from left to right. Letter case is kept, so callers must
 * compare without regard to it.
 */
#include "core/i18n/locale_tag.h"

#include <QList>

namespace tessaro {
namespace {

// Only ASCII letters count, and an empty piece is refused, as "zh--TW" would produce.
bool allLetters(QStringView s)
{
    for (QChar c : s)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    return !s.isEmpty();
}

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (!(c >= u'0' && c <= u'9'))
            return false;
    return !s.isEmpty();
}

} // namespace

LocaleTag LocaleTag::parse(QStringView name)
{
    // POSIX names carry an encoding and a modifier after the region.
    for (QChar stop : {QChar(u'.'), QChar(u'@')}) {
        const auto at = name.indexOf(stop);
        if (at >= 0)
            name = name.left(at);
    }

    LocaleTag tag;
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        // The extra round at the end of the name closes the last piece; the size test must come
        // first so that no character past the end is read.
        if (i == name.size() || name[i] == u'-' || name[i] == u'_') {
            parts.append(name.mid(start, i - start));
            start = i + 1;
        }
    }

    const QStringView language = parts.value(0);
    // A language outside two to eight letters ends the parse with all parts empty, as for the
    // POSIX name "C".
    if (language.size() < 2 || language.size() > 8 || !allLetters(language))
        return tag;
    tag.language = language.toString();

    qsizetype i = 1;
    // Up to three extended language subtags ("zh-yue-HK").
    for (int ext = 0; ext < 3 && i < parts.size() && parts[i].size() == 3 && allLetters(parts[i]);
         ++ext)
        ++i;
    // The index moves on only when a piece fits, so an absent script leaves the same piece to be
    // tried as a region. In "es-419" the digits fail both the subtag and the script test and
    // become the region.
    if (i < parts.size() && parts[i].size() == 4 && allLetters(parts[i]))
        tag.script = parts[i++].toString();
    if (i < parts.size() && ((parts[i].size() == 2 && allLetters(parts[i])) ||
                             (parts[i].size() == 3 && allDigits(parts[i]))))
        tag.region = parts[i].toString();
    return tag;
}

} // namespace tessaro
