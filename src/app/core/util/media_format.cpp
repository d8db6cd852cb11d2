#include "core/util/media_format.h"

#include "core/util/time_format.h"

#include <QUrl>
#include <algorithm>
#include <array>

namespace tessaro {
namespace {

// True when the text, used as the name of a file in a folder, could leave
// that folder or cut the name short.
bool unsafeAsFileName(const QString& name)
{
    return name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\') ||
           name.contains(QChar(u'\0'));
}

} // namespace

QString fileSize(qint64 bytes)
{
    static constexpr std::array<const char16_t*, 4> units = {u"KB", u"MB", u"GB", u"TB"};
    QString text = QString::number(bytes) + QStringLiteral("B");
    double value = static_cast<double>(bytes);
    for (std::size_t step = 0; value >= 1024 && step < units.size(); ++step) {
        value /= 1024;
        text = QString::number(value, 'f', 2) + u' ' + QString::fromUtf16(units.at(step));
    }
    return text;
}

QString durationText(qint64 seconds)
{
    const qint64 total = std::max<qint64>(seconds, 0);
    const qint64 hours = total / 3600;
    const qint64 minutes = total % 3600 / 60;
    const qint64 rest = total % 60;
    const QString minutesAndRest = twoDigits(minutes) + u':' + twoDigits(rest);
    if (hours == 0)
        return minutesAndRest;
    return QString::number(hours) + u':' + minutesAndRest;
}

QString localFilePathOf(const QString& pathOrUrl)
{
    if (!pathOrUrl.startsWith(u"file://"))
        return pathOrUrl;
    return QUrl(pathOrUrl).toLocalFile();
}

QString fileNameFromUrl(const QString& url, const QString& fallback)
{
    if (url.isEmpty())
        return fallback;
    const QUrl parsed(url);
    // The encoded path keeps escapes such as "%2F" as they are, so a piece is
    // never split inside an escaped slash.
    const QString path = parsed.isValid() ? parsed.path(QUrl::FullyEncoded) : url;
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return fallback;
    const QString& name = pieces.constLast();
    if (!name.contains(u'.'))
        return fallback;
    // Callers may decode the name before they use it, so it is checked in its
    // decoded form: "%2e%2e" or "a%2Fb.txt" must not become a path there. A
    // name that is unsafe as written stays unsafe once decoded.
    if (unsafeAsFileName(QUrl::fromPercentEncoding(name.toUtf8())))
        return fallback;
    return name;
}

} // namespace tessaro
