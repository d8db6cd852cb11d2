/*
 * Finds a cover picture in the HTML of an article page by matching tags with patterns, without
 * building a document tree. htmlMetaImage limits the input, asks metaImage first and
 * firstContentImage only when that gives nothing, and passes the winner through absoluteUrl. The
 * content search leaves it to isChromeImage to reject decoration, which reads sizes with
 * pixelAttr.
 */
#include "data/news/cover_extraction.h"

#include "core/util/text_pattern.h"
#include "data/news/feed_parser.h"

#include <QUrl>

namespace tessaro {
namespace covertext {
namespace {

QString sp()
{
    return u'[' + kUnicodeSpace.toString() + u']';
}

} // namespace

QString metaImage(QStringView html)
{
    if (!html.contains(u"<meta"))
        return {};
    static const TextPattern metas(u"<meta\\b[^>]*>", TextPattern::IgnoreCase);
    QString fallback;
    for (const auto& m : metas.matchAll(html)) {
        const QStringView tag = html.mid(m.start(), m.end() - m.start());
        // attr has already unescaped the value once; this second pass resolves doubly escaped
        // addresses, "?x=1&amp;amp;y=2" becoming "?x=1&y=2".
        const QString content =
            feedtext::unescape(feedtext::attr(tag, QStringLiteral("meta"), QStringLiteral("content")));
        if (content.isEmpty() || content.startsWith(u"data:"))
            continue;
        const QString property =
            feedtext::attr(tag, QStringLiteral("meta"), QStringLiteral("property")).toLower();
        if (property == u"og:image" || property == u"og:image:url"
            || property == u"og:image:secure_url")
            return content;
        const QString name = feedtext::attr(tag, QStringLiteral("meta"), QStringLiteral("name")).toLower();
        // Only remembered, not returned, because an Open Graph tag further down still wins.
        if ((name == u"twitter:image" || name == u"twitter:image:src") && fallback.isEmpty())
            fallback = content;
    }
    return fallback;
}

QString firstContentImage(QStringView html)
{
    static const TextPattern imgs(u"<img\\b[^>]*>", TextPattern::IgnoreCase);
    for (const auto& m : imgs.matchAll(html)) {
        const QStringView tag = html.mid(m.start(), m.end() - m.start());
        // Pages that load pictures lazily keep the real address in a data attribute and often a
        // placeholder in src, so src is tried last.
        for (const char16_t* name : {u"data-original", u"data-src", u"data-lazy-src", u"data-echo",
                                     u"src"}) {
            const QString value = feedtext::attr(tag, QStringLiteral("img"), QString::fromUtf16(name));
            if (value.isEmpty() || value.startsWith(u"data:") || isChromeImage(tag, value))
                continue;
            return value;
        }
    }
    return {};
}

bool isChromeImage(QStringView tag, const QString& address)
{
    const QString lower = address.toLower();
    for (const char16_t* word : {u"logo", u"icon", u"avatar", u"qrcode", u"/btn", u"button",
                                 u"placeholder", u"spacer", u"blank", u"/t.png", u"share",
                                 u"weibo", u"velic"}) {
        if (lower.contains(QString::fromUtf16(word)))
            return true;
    }
    if (lower.endsWith(u".gif") || lower.endsWith(u".svg"))
        return true;
    // An address without a known picture ending counts as decoration too: "/img?id=5" is passed
    // over.
    if (!feedtext::looksLikeImage(lower))
        return true;
    if (feedtext::isTinyImage(tag))
        return true;
    // The size decides only when both attributes are readable: 300 by 200 passes, 299 by 200 does
    // not, and a picture with a width alone is kept.
    const auto width = pixelAttr(tag, QStringLiteral("width"));
    const auto height = pixelAttr(tag, QStringLiteral("height"));
    return width && height && (*width < 300 || *height < 200);
}

std::optional<int> pixelAttr(QStringView tag, const QString& name)
{
    const TextPattern pattern(name + sp() + QStringLiteral("*=") + sp() + QStringLiteral("*[\"']?(\\d+)"),
                              TextPattern::IgnoreCase);
    const auto m = pattern.match(tag);
    if (!m)
        return std::nullopt;
    // More digits than an int can hold give none, as if the attribute were missing.
    bool ok = false;
    const int value = m->captured(tag, 1).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString absoluteUrl(const QString& picture, const QString& pageUrl)
{
    if (picture.startsWith(u"//"))
        return QStringLiteral("https:") + picture;
    if (picture.startsWith(u"http://") || picture.startsWith(u"https://"))
        return picture;
    if (pageUrl.isEmpty())
        return picture;
    const QUrl page(pageUrl, QUrl::StrictMode);
    if (!page.isValid())
        return picture;
    // On a page at "/n/1.html", "a.jpg" becomes "/n/a.jpg" on the same host.
    const QUrl relative(picture, QUrl::TolerantMode);
    if (!relative.isValid())
        return picture;
    return page.resolved(relative).toString(QUrl::FullyEncoded);
}

} // namespace covertext

QString htmlMetaImage(QStringView input, const QString& pageUrl)
{
    if (input.isEmpty())
        return {};
    // Bounds the pattern work on very long pages; a picture beyond the limit is not found.
    const QStringView html = input.left(kMaxFeedTextUnits);
    QString picture = covertext::metaImage(html);
    if (picture.isEmpty())
        picture = covertext::firstContentImage(html);
    if (picture.isEmpty())
        return {};
    return covertext::absoluteUrl(picture, pageUrl);
}

} // namespace tessaro
