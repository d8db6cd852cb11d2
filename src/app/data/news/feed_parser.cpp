/*
 * Reads RSS and Atom feeds with patterns instead of an XML parser, so a feed that is not well
 * formed can still yield articles. parseFeedXml limits the text, finds the items and hands the
 * inside of each to parseItem, which pulls out the fields with tagText and attr and passes them on
 * to the helpers for links, pictures, dates and summaries. htmlToText reduces a body to plain
 * lines. The compiled patterns sit in one store shared by all calls and guarded by a mutex.
 */
#include "data/news/feed_parser.h"

#include "core/util/iso_time.h"
#include "core/util/text_pattern.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace tessaro {
namespace {

using Match = TextPattern::Match;

// "\s" of the rules: Unicode white space, as a class.
QString sp()
{
    return u'[' + kUnicodeSpace.toString() + u']';
}

// Patterns made from a tag or attribute name are compiled once per name.
const TextPattern& cached(const QString& source, int flags)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<TextPattern>> patterns;
    // The flags belong to the key, since the same source with other flags is another pattern.
    const QString key = QString::number(flags) + u'|' + source;
    QMutexLocker lock(&mutex);
    auto it = patterns.find(key);
    if (it == patterns.end())
        it = patterns.insert(key, std::make_shared<TextPattern>(source, flags));
    // The reference stays valid after the lock is released: no entry is ever removed, and the
    // shared_ptr keeps the pattern at its place when the hash grows and moves its entries.
    return **it;
}

const TextPattern& fixed(const char16_t* source, int flags = TextPattern::IgnoreCase)
{
    return cached(QString::fromUtf16(source), flags);
}

QString capped(QStringView text)
{
    return text.left(kMaxFeedTextUnits).toString();
}

// An address parsed strictly; none when it does not parse.
std::optional<QUrl> parseUri(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

int defaultPort(const QString& scheme)
{
    if (scheme == u"http" || scheme == u"ws")
        return 80;
    if (scheme == u"https" || scheme == u"wss")
        return 443;
    // Stands for no known default. rebuild checks for a missing port first, so an explicit port of
    // another scheme is kept.
    return -1;
}

// The address with the given query (none: no query part), without fragment
// and default port. An address without host stays as it is (a trailing "#"
// dropped).
QString rebuild(const QUrl& url, const QString& original, const std::optional<QString>& query)
{
    if (url.host().isEmpty()) {
        if (original.endsWith(u'#'))
            return original.left(original.size() - 1);
        return original;
    }
    QUrl out;
    out.setScheme(url.scheme());
    if (!url.userInfo().isEmpty())
        out.setUserInfo(url.userInfo(QUrl::FullyEncoded), QUrl::TolerantMode);
    out.setHost(url.host());
    if (url.port() != -1 && url.port() != defaultPort(url.scheme()))
        out.setPort(url.port());
    // The path is passed on encoded and read in TolerantMode, so "%20" stays "%20"; the default
    // mode of setPath would take the percent sign literally and give "%2520".
    out.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    if (query && !query->isEmpty())
        out.setQuery(*query, QUrl::TolerantMode);
    return out.toString(QUrl::FullyEncoded);
}

// Decoded pairs, a repeated key keeping its last value at its first place.
QList<std::pair<QString, QString>> queryPairs(const QUrl& url)
{
    QList<std::pair<QString, QString>> pairs;
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        bool found = false;
        for (auto& pair : pairs) {
            if (pair.first == key) {
                // "a=1&b=2&a=3" becomes a=3, b=2.
                pair.second = value;
                found = true;
                break;
            }
        }
        if (!found)
            pairs.append({key, value});
    }
    return pairs;
}

std::optional<QString> encodeQuery(const QList<std::pair<QString, QString>>& pairs)
{
    // None lets rebuild leave out the "?" as well, so an address whose keys were all dropped ends
    // with its path.
    if (pairs.isEmpty())
        return std::nullopt;
    QStringList parts;
    for (const auto& [key, value] : pairs)
        parts.append(key + u'=' + value);
    return parts.join(u'&');
}

// Keys starting with "utm_" go in both modes, "spm" and "from" only on request:
// "utm_source=a&id=5&from=b" leaves "id=5" with the flag and "id=5&from=b" without it. A text that
// does not parse strictly comes back unchanged.
QString withoutTrackingKeys(const QString& text, bool alsoSpmAndFrom)
{
    const auto url = parseUri(text);
    if (!url)
        return text;
    QList<std::pair<QString, QString>> kept;
    for (const auto& pair : queryPairs(*url)) {
        const QString lower = pair.first.toLower();
        if (lower.startsWith(u"utm_"))
            continue;
        if (alsoSpmAndFrom && (lower == u"spm" || lower == u"from"))
            continue;
        kept.append(pair);
    }
    return rebuild(*url, text, encodeQuery(kept));
}

std::optional<QDateTime> zoned(int year, int month, int day, int hour, int minute, int second,
                               const QString& zone)
{
    // Only the year has to be valid. Month, day and time are added as offsets, so values out of
    // range roll over: 30 February of a common year becomes 2 March.
    const QDate base(year, 1, 1);
    if (!base.isValid())
        return std::nullopt;
    QDateTime utc(base.addMonths(month - 1).addDays(day - 1), QTime(0, 0), Qt::UTC);
    utc = utc.addSecs(qint64(hour) * 3600 + qint64(minute) * 60 + second);
    // A missing or unknown zone counts as UTC+8. The offset is subtracted because the fields are
    // the clock time in that zone: 10:00 at "+0800" is 02:00 UTC.
    const int offset = feedtext::zoneOffset(zone).value_or(8 * 60);
    return utc.addSecs(-qint64(offset) * 60).toLocalTime();
}

// Only web addresses are kept for opening and loading; a "javascript:",
// "file:" or relative address becomes the empty text.
QString webOnly(const QString& address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == u"http" || scheme == u"https" ? address : QString();
}

// Gives none for an item without a title, or with neither guid, id nor link, and parseFeedXml then
// leaves it out. The link has to be settled before the summary, from which anchors pointing back
// to it are removed.
std::optional<NewsArticle> parseItem(QStringView inner, const NewsFeed& feed)
{
    using namespace feedtext;
    NewsArticle article;
    article.title = plainOf(tagText(inner, QStringLiteral("title")));
    if (article.title.isEmpty())
        return std::nullopt;
    // Kept apart from article.link, so an item whose link is not a web address can still be
    // identified by it below.
    const QString link = normalizeLink(itemLink(inner));
    article.link = webOnly(link);
    const QString encoded = tagText(inner, QStringLiteral("content:encoded"));
    // The full text goes before the shorter forms. The choice is made on the raw tag text, and
    // only the winner is freed of its CDATA wrapper.
    const QString body = cdataOf(firstNotEmpty({encoded, tagText(inner, QStringLiteral("description")),
                                                tagText(inner, QStringLiteral("content")),
                                                tagText(inner, QStringLiteral("summary"))}));
    // A picture named by a media tag or enclosure goes before one inside the encoded text; the
    // other bodies are not searched for pictures.
    QList<QString> images{mediaUrl(inner)};
    if (!encoded.isEmpty())
        images.append(firstImageUrl(cdataOf(encoded)));
    article.image = webOnly(firstNotEmpty(images));
    article.summary = truncateSummary(htmlToText(body, article.link));
    // The first tag that yields a time wins, so an unreadable pubDate falls through to the next
    // name.
    for (const char16_t* name : {u"pubDate", u"published", u"updated", u"dc:date"}) {
        if (auto time = parseDate(tagText(inner, QString::fromUtf16(name)))) {
            article.published = time;
            break;
        }
    }
    // parseFeedXml drops duplicates by this id, so the feed's own identifiers go before the link,
    // which several items may share.
    article.id = firstNotEmpty({plainOf(tagText(inner, QStringLiteral("guid"))),
                                plainOf(tagText(inner, QStringLiteral("id"))), link});
    if (article.id.isEmpty())
        return std::nullopt;
    article.source = feed.key;
    return article;
}

} // namespace

namespace feedtext {

// White space or ">" must follow the name, so asking for "content" passes over
// "<content:encoded>". The text ends at the nearest closing tag of that name; a missing element
// gives "".
QString tagText(QStringView text, const QString& name)
{
    const TextPattern& p = cached(u'<' + name + QStringLiteral("(?:") + sp()
                                      + QStringLiteral("[^>]*)?>([\\s\\S]*?)</") + name + u'>',
                                  TextPattern::IgnoreCase);
    const auto m = p.match(text);
    return m ? m->captured(text, 1) : QString();
}

// Takes the first CDATA section and drops what stands around it; a text without one is returned
// whole.
QString cdataOf(QStringView text)
{
    const auto m = fixed(u"<!\\[CDATA\\[([\\s\\S]*?)\\]\\]>").match(text);
    return m ? m->captured(text, 1) : text.toString();
}

QString plainOf(QStringView text)
{
    // The wrapper comes off before unescaping, otherwise an escaped "&lt;![CDATA[" in the words
    // would turn into a real one.
    return trimUnicodeSpace(unescape(cdataOf(text)));
}

QString charFromCode(QStringView digits, int base)
{
    // Twelve digits fit into 64 bits in both bases used. Longer runs, 0 and values above the last
    // Unicode code point give "", so such a reference vanishes from the text.
    if (digits.isEmpty() || digits.size() > 12)
        return {};
    bool ok = false;
    const qulonglong code = digits.toULongLong(&ok, base);
    if (!ok || code == 0 || code > 0x10FFFF)
        return {};
    const char32_t point = char32_t(code);
    return QString::fromUcs4(&point, 1);
}

QString unescape(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString out = fixed(u"&#x([0-9a-fA-F]+);", TextPattern::NoFlags)
                      .replace(text, [&text](const Match& m) {
                          return charFromCode(text.mid(m.spans[1].first,
                                                       m.spans[1].second - m.spans[1].first),
                                              16);
                      });
    // The callback cuts the digits out of the text that was matched, so this pass needs a copy
    // that stays unchanged while out is assigned.
    const QString afterHex = out;
    out = fixed(u"&#(\\d+);", TextPattern::NoFlags).replace(afterHex, [&afterHex](const Match& m) {
        return charFromCode(
            QStringView(afterHex).mid(m.spans[1].first, m.spans[1].second - m.spans[1].first), 10);
    });
    // "amp" has to stay last: "&amp;lt;" then ends as "&lt;", while an earlier turn would let the
    // "lt" entry make "<" of it.
    static const std::pair<const char16_t*, const char16_t*> named[] = {
        {u"nbsp", u" "},      {u"lt", u"<"},         {u"gt", u">"},        {u"quot", u"\""},
        {u"apos", u"'"},      {u"ldquo", u"\u201C"}, {u"rdquo", u"\u201D"}, {u"lsquo", u"\u2018"},
        {u"rsquo", u"\u2019"}, {u"mdash", u"\u2014"}, {u"ndash", u"\u2013"}, {u"hellip", u"\u2026"},
        {u"middot", u"\u00B7"}, {u"amp", u"&"},
    };
    for (const auto& [name, value] : named) {
        // Just the all-lower and all-upper spellings are replaced, "&nbsp;" and "&NBSP;" but not
        // "&Nbsp;".
        const QString lower = u'&' + QString::fromUtf16(name) + u';';
        const QString with = QString::fromUtf16(value);
        out.replace(lower, with);
        out.replace(lower.toUpper(), with);
    }
    return out;
}

// Goes through the tags of that name until one has a non-empty value, so an earlier tag without
// the attribute does not end the search. The value must be quoted; it is returned unescaped.
QString attr(QStringView text, const QString& tag, const QString& attribute)
{
    const TextPattern& tags = cached(u'<' + tag + QStringLiteral("\\b[^>]*>"), TextPattern::IgnoreCase);
    const TextPattern& value = cached(attribute + sp() + u'*' + u'=' + sp() + u'*'
                                          + QStringLiteral("(?:\"([^\"]*)\"|'([^']*)')"),
                                      TextPattern::IgnoreCase);
    for (const Match& t : tags.matchAll(text)) {
        const QStringView one = text.mid(t.start(), t.end() - t.start());
        const auto m = value.match(one);
        if (!m)
            continue;
        // Group 1 takes part for double quotes, group 2 for single ones.
        const QString found = m->has(1) ? m->captured(one, 1) : m->captured(one, 2);
        if (!found.isEmpty())
            return unescape(found);
    }
    return {};
}

QString itemLink(QStringView inner)
{
    // RSS writes the address between the link tags; Atom puts it into an href attribute, which the
    // rest of the method reads.
    const QString rss = plainOf(tagText(inner, QStringLiteral("link")));
    if (!rss.isEmpty())
        return rss;
    const TextPattern& links = fixed(u"<link\\b[^>]*>");
    const TextPattern& alternate = cached(QStringLiteral("rel") + sp() + QStringLiteral("*=") + sp()
                                              + QStringLiteral("*[\">]?alternate"),
                                          TextPattern::IgnoreCase);
    // An Atom entry may carry several links. One marked alternate wins wherever it stands, so a
    // leading rel="self" gives way to it; without one, the first link with an address is used.
    QString first;
    for (const Match& t : links.matchAll(inner)) {
        const QStringView tag = inner.mid(t.start(), t.end() - t.start());
        const QString href = attr(tag, QStringLiteral("link"), QStringLiteral("href"));
        if (href.isEmpty())
            continue;
        if (alternate.contains(tag))
            return href;
        if (first.isEmpty())
            first = href;
    }
    return first;
}

QString normalizeLink(QStringView link)
{
    const QString plain = plainOf(link);
    if (plain.isEmpty())
        return {};
    return withoutTrackingKeys(plain, true);
}

// Makes a key for comparing, not an address to open: "/News/?utm_source=x" on some host ends as
// "/news" there. Both sides of a comparison have to go through it.
QString linkIdentity(QStringView link)
{
    QString text = withoutTrackingKeys(trimUnicodeSpace(link), false);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text.toLower();
}

QString stripSelfLinks(QStringView html, const QString& link)
{
    const QString self = linkIdentity(link);
    return fixed(u"<a\\b[^>]*>[\\s\\S]*?</a>").replace(html, [&](const Match& m) {
        const QStringView anchor = html.mid(m.start(), m.end() - m.start());
        const QString href = attr(anchor, QStringLiteral("a"), QStringLiteral("href"));
        // An anchor without an address never counts as a self link. Other anchors keep their
        // markup here, and htmlToText strips it later.
        if (!href.isEmpty() && linkIdentity(href) == self)
            return QStringLiteral(" ");
        return anchor.toString();
    });
}

QString truncateSummary(const QString& text)
{
    // Counted in UTF-16 units. With the ellipsis a shortened text has at most 1001.
    if (text.size() <= 1000)
        return text;
    QString cut = text.left(1000);
    while (!cut.isEmpty() && isUnicodeSpace(cut.back().unicode()))
        cut.chop(1);
    return cut + u'\u2026';
}

QString firstNotEmpty(const QList<QString>& texts)
{
    for (const QString& text : texts) {
        // A text of blanks alone counts as empty, and the winner is returned trimmed.
        const QString trimmed = trimUnicodeSpace(text);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

QString mediaUrl(QStringView inner)
{
    for (const char16_t* tag : {u"media:content", u"media:thumbnail"}) {
        const QString url = attr(inner, QString::fromUtf16(tag), QStringLiteral("url"));
        if (!url.isEmpty() && !isTinyImage(url))
            return url;
    }
    for (const Match& t : fixed(u"<enclosure\\b[^>]*>").matchAll(inner)) {
        const QStringView tag = inner.mid(t.start(), t.end() - t.start());
        const QString url = attr(tag, QStringLiteral("enclosure"), QStringLiteral("url"));
        if (url.isEmpty())
            continue;
        // Enclosures also carry sound and video, so one is taken only when its type says image or
        // its address ends like one.
        const QString type = attr(tag, QStringLiteral("enclosure"), QStringLiteral("type"));
        if (type.startsWith(u"image/") || looksLikeImage(url))
            return url;
    }
    return {};
}

QString firstImageUrl(QStringView html)
{
    for (const Match& t : fixed(u"<img\\b[^>]*>").matchAll(html)) {
        const QStringView tag = html.mid(t.start(), t.end() - t.start());
        const QString src = attr(tag, QStringLiteral("img"), QStringLiteral("src"));
        // The tag is tested for a width or height of 1, and the address for the same inside it, as
        // in "?width=1".
        if (src.isEmpty() || isTinyImage(tag) || isTinyImage(src) || src.startsWith(u"data:"))
            continue;
        return src;
    }
    return {};
}

bool isTinyImage(QStringView text)
{
    if (text.startsWith(u"data:"))
        return true;
    // The closing \b demands that the number ends after the 1: width="1" matches, width="100" does
    // not.
    return cached(QStringLiteral("(?:width|height)") + sp() + QStringLiteral("*=") + sp()
                      + QStringLiteral("*[\"']?1[\"']?\\b"),
                  TextPattern::NoFlags)
        .contains(text);
}

bool looksLikeImage(const QString& address)
{
    // Only the path counts, so "a.jpg?w=300" passes and "/show?f=a.jpg" does not. An address that
    // does not parse is judged as a whole.
    const auto url = parseUri(address);
    const QString path = (url ? url->path() : address).toLower();
    for (const char16_t* ext : {u".jpg", u".jpeg", u".png", u".webp", u".gif"}) {
        if (path.endsWith(QString::fromUtf16(ext)))
            return true;
    }
    return false;
}

// Minutes east of UTC: "+0530" gives 330, "-0800" gives -480. Other names, such as "EST", give
// none, which zoned then replaces with its default.
std::optional<int> zoneOffset(const QString& zone)
{
    if (const auto m = fixed(u"^([+-])(\\d{2})(\\d{2})$", TextPattern::NoFlags).match(zone)) {
        const int minutes = m->captured(zone, 2).toInt() * 60 + m->captured(zone, 3).toInt();
        return m->captured(zone, 1) == u"-" ? -minutes : minutes;
    }
    const QString upper = zone.toUpper();
    if (upper == u"GMT" || upper == u"UT" || upper == u"UTC" || upper == u"Z")
        return 0;
    return std::nullopt;
}

std::optional<QDateTime> parseDate(QStringView raw)
{
    const QString text = plainOf(raw);
    if (text.isEmpty())
        return std::nullopt;
    // Only a text ending in a zone goes to the ISO reader. An RSS date ending in "+0800" gets here
    // too and moves on to the next pattern when the reader gives none.
    if (fixed(u"(Z|[+-]\\d{2}:?\\d{2})$", TextPattern::NoFlags).contains(text)) {
        if (auto iso = readIsoTime(text))
            return iso->toLocalTime();
    }
    // Matches anywhere in the text, so a leading weekday is skipped, and "March" is read by its
    // first three letters. Seconds and zone may be missing.
    const TextPattern& dayMonth =
        cached(QStringLiteral("(\\d{1,2})") + sp() + QStringLiteral("+([A-Za-z]{3})[a-z]*") + sp()
                   + QStringLiteral("+(\\d{4})") + sp()
                   + QStringLiteral("+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?") + sp()
                   + QStringLiteral("*([+-]\\d{4}|[A-Za-z]{1,4})?"),
               TextPattern::NoFlags);
    if (const auto m = dayMonth.match(text)) {
        static const QStringList months = {
            QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
            QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
            QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
            QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
        const qsizetype month = months.indexOf(m->captured(text, 2).toLower());
        if (month < 0)
            return std::nullopt;
        return zoned(m->captured(text, 3).toInt(), int(month) + 1, m->captured(text, 1).toInt(),
                     m->captured(text, 4).toInt(), m->captured(text, 5).toInt(),
                     m->captured(text, 6).toInt(), m->captured(text, 7));
    }
    const TextPattern& isoLike = fixed(
        u"(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?", TextPattern::NoFlags);
    if (const auto m = isoLike.match(text)) {
        // No zone is passed, so zoned applies its default and 10:00 is taken as 02:00 UTC.
        return zoned(m->captured(text, 1).toInt(), m->captured(text, 2).toInt(),
                     m->captured(text, 3).toInt(), m->captured(text, 4).toInt(),
                     m->captured(text, 5).toInt(), m->captured(text, 6).toInt(), QString());
    }
    return std::nullopt;
}

} // namespace feedtext

QString htmlToText(QStringView input, const QString& link)
{
    using namespace feedtext;
    if (input.isEmpty())
        return {};
    const QString html = capped(input);
    // Scripts and styles go together with their content; stripping just the tags would leave their
    // code among the words.
    QString text = fixed(u"<(script|style)\\b[^>]*>[\\s\\S]*?</\\1>").replace(html, QStringLiteral(" "));
    // Feeds often carry their markup escaped, so "&lt;p&gt;" has to become a tag before the steps
    // below can handle it.
    text = unescape(text);
    // Has to run while the anchors still exist, since the tag stripping below removes their
    // addresses.
    if (!link.isEmpty())
        text = stripSelfLinks(text, link);
    text = cached(QStringLiteral("<br") + sp() + QStringLiteral("*/?>"), TextPattern::IgnoreCase)
               .replace(text, QStringLiteral("\n"));
    // Line ends, paragraph ends and bullets are set before the general stripping, which would
    // otherwise erase the tags that mark them.
    text = cached(QStringLiteral("</(p|div|li|h[1-6]|tr|blockquote|section|article)") + sp()
                      + QStringLiteral("*>"),
                  TextPattern::IgnoreCase)
               .replace(text, QStringLiteral("\n\n"));
    text = fixed(u"<(li|tr)\\b[^>]*>").replace(text, QStringLiteral("\n\u00B7 "));
    text = fixed(u"<[^>]*>").replace(text, QStringLiteral(" "));
    // A second pass for doubly escaped text. It runs after the stripping, so "&amp;lt;b&amp;gt;"
    // ends as the visible words "<b>" instead of being removed as a tag.
    text = unescape(text);

    // The line feed is left out of the class, because the lines made above carry the structure.
    const TextPattern& blanks = fixed(u"[ \\t\\x{A0}\\x{3000}]+", TextPattern::NoFlags);
    QStringList lines;
    // An empty line is added only after a non-empty one, so none leads and a run shrinks to one:
    // "a", three empty lines and "b" keep a single empty line. The loop below drops a trailing
    // one.
    for (const QString& raw : text.split(u'\n')) {
        const QString line = trimUnicodeSpace(blanks.replace(raw, QStringLiteral(" ")));
        if (!line.isEmpty())
            lines.append(line);
        else if (!lines.isEmpty() && !lines.last().isEmpty())
            lines.append(QString());
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

QList<NewsArticle> parseFeedXml(QStringView input, const NewsFeed& feed)
{
    if (input.isEmpty())
        return {};
    const QString text = capped(input);
    const QString lower = text.toLower();
    // A text with none of these four openings, such as an HTML error page, gives an empty list.
    const bool atom = lower.contains(u"<feed") || lower.contains(u"<entry");
    const bool rss = lower.contains(u"<rss") || lower.contains(u"<channel");
    if (!atom && !rss)
        return {};
    QList<NewsArticle> articles;
    QSet<QString> seen;
    // The back reference ties the closing tag to the opening one, so an item does not end at
    // "</entry>". Group 2 is the inner text.
    const TextPattern& items = fixed(u"<(item|entry)\\b[^>]*>([\\s\\S]*?)</\\1>");
    for (const Match& m : items.matchAll(text)) {
        // A view into text, which therefore has to stay alive and unchanged during the loop.
        const QStringView inner =
            QStringView(text).mid(m.spans[2].first, m.spans[2].second - m.spans[2].first);
        auto article = parseItem(inner, feed);
        // Of several items with the same id, the first in the feed stays.
        if (!article || seen.contains(article->id))
            continue;
        // Has to precede the move, after which the id can no longer be relied on.
        seen.insert(article->id);
        articles.append(std::move(*article));
    }
    return articles;
}

} // namespace tessaro
