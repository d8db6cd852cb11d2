#include "core/util/safe_file_name.h"

#include <QStringView>

namespace tessaro {
namespace {

bool isRefused(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
    case u'/':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
        return true;
    default:
        // NUL and the other control characters have no place in a name.
        return c.unicode() < 0x20 || c.unicode() == 0x7f;
    }
}

// The last `count` code points of text.
QString lastCodePoints(const QString& text, qsizetype count)
{
    qsizetype start = text.size();
    for (qsizetype taken = 0; taken < count && start > 0; ++taken) {
        --start;
        if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
            --start;
    }
    return text.mid(start);
}

} // namespace

QString safeFileName(const QString& name, const QString& fallback)
{
    // Blanks at the ends go first, so a trailing tab or line break is trimmed
    // rather than turned into "_".
    const QString trimmed = name.trimmed();
    QString safe;
    safe.reserve(trimmed.size());
    for (const QChar c : trimmed)
        safe.append(isRefused(c) ? QChar(u'_') : c);
    safe.replace(QStringLiteral(".."), QStringLiteral("_"));
    safe = safe.trimmed();
    if (safe.isEmpty() || safe == u".")
        return fallback;
    if (safe.size() > kSafeFileNameMaxLength)
        safe = lastCodePoints(safe, kSafeFileNameMaxLength);
    return safe;
}

} // namespace tessaro
