/*
 * Builds the feeds, article pages and pictures of a set of news sources and registers them as
 * replies on a FakeMessagingServer. The constructor does this at once through addRoutes, which
 * gives each key one feed and six pages and lets all keys share twelve pictures. Addresses in the
 * bodies are made from the server's origin and become fixed text when a body is built, so the
 * server has to be listening before construction, or the links carry the wrong port. Feed dates
 * count back from nowMs_, never from the clock, so the same value gives the same feeds.
 */
#include "fake_news_sites.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLocale>
#include <QPainter>

namespace tessaro::test {
namespace {

// Two lines of made-up headlines per source, reused with a number.
const char* const kHeadlines[] = {
    "New chips promise longer battery life",
    "Open source desktop reaches version two",
    "Researchers publish a faster sorting method",
    "City tests self-driving buses at night",
    "A small team ships a big update",
    "What the new network standard changes",
};

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

// The server is kept by reference and must outlive every later call here. The routes do not need
// this object: the picture handlers capture only their number, and the other replies are finished
// bodies.
FakeNewsSites::FakeNewsSites(FakeMessagingServer& server, qint64 nowMs)
    : server_(server), nowMs_(nowMs)
{
    addRoutes();
}

QString FakeNewsSites::feedPath(const QString& key) const
{
    return QStringLiteral("/news/") + key + QStringLiteral("/feed");
}

QMap<QString, QString> FakeNewsSites::feedUrls() const
{
    // A QMap sorts by key, so iterating the result does not follow the order of kKeys.
    QMap<QString, QString> urls;
    for (const QString& key : kKeys)
        urls.insert(key, server_.origin() + feedPath(key));
    return urls;
}

void FakeNewsSites::setFeed(const QString& key, const FakeReply& reply)
{
    // A key outside kKeys gets a route as well, but feedUrls will not list it.
    server_.setReply(feedPath(key), reply);
}

QString FakeNewsSites::pageUrl(const QString& key, int n) const
{
    return server_.origin() + QStringLiteral("/news/%1/%2.html").arg(key).arg(n);
}

QString FakeNewsSites::imageUrl(int n) const
{
    return server_.origin() + QStringLiteral("/news/img/%1.png").arg(n);
}

QString FakeNewsSites::rfc822(int hoursAgo, const QString& zone) const
{
    // The hours are widened to qint64 before multiplying, because from 597 hours on the
    // milliseconds no longer fit in an int.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(nowMs_ - qint64(hoursAgo) * 3'600'000, Qt::UTC);
    // The C locale keeps day and month names English on any machine, as the RFC 822 form needs.
    // The zone is only appended as text, while the clock digits stay UTC: 2 hours ago with "+0800"
    // therefore names the instant 10 hours ago.
    return QLocale::c().toString(t, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone;
}

void FakeNewsSites::addRoutes()
{
    // The position in kKeys picks the shape: 0, 3, 6 and 9 get CDATA, 1, 4, 7 and 10 escaped RSS,
    // the rest Atom. Reordering the keys changes which source has which shape.
    for (int i = 0; i < kKeys.size(); ++i) {
        const QString key = kKeys[i];
        QByteArray body;
        switch (i % 3) {
        case 0: body = rssWithCdata(key); break;
        case 1: body = rssEscaped(key); break;
        default: body = atom(key); break;
        }
        // This test must stay in step with the switch above, or a body goes out under the other
        // format's content type.
        const QByteArray type = i % 3 == 2 ? QByteArrayLiteral("application/atom+xml")
                                           : QByteArrayLiteral("application/rss+xml");
        server_.setReply(feedPath(key), FakeReply::raw(200, body, type));
        // Six pages cover the longest default feed; the escaped and Atom feeds link to only the
        // first five and four.
        for (int n = 1; n <= 6; ++n) {
            server_.setReply(QStringLiteral("/news/%1/%2.html").arg(key).arg(n),
                             FakeReply::raw(200, articlePage(key, n), "text/html; charset=utf-8"));
        }
    }
    for (int n = 0; n < 12; ++n) {
        // The picture is drawn anew on each request. The hue moves 29 degrees per number, so
        // picture 11 has hue 319 and no two of the twelve share a colour.
        server_.addRoute(QStringLiteral("/news/img/%1.png").arg(n), [n](const RecordedRequest&) {
            QImage image(640, 360, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((n * 29) % 360, 120, 200));
            QPainter painter(&image);
            painter.setPen(QColor(255, 255, 255, 160));
            // Starting at -360 lets the 45 degree lines also cover the upper left corner: the
            // first one ends at (0, 0).
            for (int x = -360; x < 640; x += 40)
                painter.drawLine(x, 360, x + 360, 0);
            // Painting has to be finished before the image is encoded below.
            painter.end();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return FakeReply::raw(200, png, "image/png");
        });
    }
}

QByteArray FakeNewsSites::rssWithCdata(const QString& key) const
{
    // An unknown key gives k = -1. As n starts at 1, k + n is still at least 0 and the indexes
    // below stay in range.
    const int k = int(kKeys.indexOf(key));
    QString items;
    for (int n = 1; n <= 6; ++n) {
        // With "geekpark", k is 3, so item 1 takes headline (3 + 1) % 6 = 4, "A small team ships a
        // big update (1)".
        const QString title = QString::fromUtf8(kHeadlines[(k + n) % 6]) + QStringLiteral(" (%1)").arg(n);
        // Every other item carries its picture; the rest get one from the page.
        const QString picture = n % 2 == 1
            ? QStringLiteral("<img src=\"%1\" width=\"1\" height=\"1\"><img src=\"%2\">")
                  .arg(server_.origin() + QStringLiteral("/news/px.gif"), imageUrl((k + n) % 12))
            : QString();
        // Each arg call fills the lowest markers left: title and address take %1 and %2, n takes
        // %3, and the last call %4 to %6. The link and the "Read more" address differ in their
        // extra parameters but share page and id. In odd items a 1x1 image stands before the real
        // picture, so taking the first image finds the wrong one.
        items += QStringLiteral(
                     "<item><title><![CDATA[%1]]></title><link>%2?utm_source=rss&amp;id=%3</link>"
                     "<guid isPermaLink=\"false\">%4-%3</guid><pubDate>%5</pubDate>"
                     "<description><![CDATA[<p>Short text of %1.</p>]]></description>"
                     "<content:encoded><![CDATA[%6<p>The first paragraph of the story about %1.</p>"
                     "<p>A second paragraph<br>with a break.</p><ul><li>One point</li><li>Another "
                     "point</li></ul><p><a href=\"%2?id=%3&amp;utm_medium=feed\">Read more</a></p>"
                     "<script>alert('no')</script>]]></content:encoded></item>")
                     .arg(title, pageUrl(key, n))
                     .arg(n)
                     .arg(key, rfc822(n * 2 + k % 3, n % 2 ? QStringLiteral("GMT") : QStringLiteral("+0800")),
                          picture);
    }
    // Both values go in with one call, so a marker that happened to be inside items would not be
    // replaced.
    return utf8(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\" "
                               "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel>"
                               "<title>%1</title>%2</channel></rss>")
                    .arg(key, items));
}

QByteArray FakeNewsSites::rssEscaped(const QString& key) const
{
    const int k = int(kKeys.indexOf(key));
    QString items;
    for (int n = 1; n <= 5; ++n) {
        // The shift to UTC+8 keeps the instant and changes only the clock digits. For "sspai" (k =
        // 1), item 1 lies 1 * 3 + 1 = 4 hours back.
        const QDateTime t =
            QDateTime::fromMSecsSinceEpoch(nowMs_ - qint64(n * 3 + k % 2) * 3'600'000, Qt::UTC)
                .toOffsetFromUtc(8 * 3600);
        // Alternately the ISO form with an offset and the plain form read as UTC+8.
        const QString date = n % 2 ? t.toString(Qt::ISODate)
                                   : t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The description is escaped once for XML, so the parser hands on HTML.
        // "&amp;lt;tags&amp;gt;" is escaped twice and must end up as the visible text <tags>. Only
        // item 1 names a picture, through its enclosure.
        items += QStringLiteral(
                     "<item><title>%1 &amp; more (%2)</title><link>%3</link>"
                     "<dc:date>%4</dc:date><description>&lt;p&gt;Escaped body of item %2.&lt;/p&gt;"
                     "&lt;p&gt;&lt;b&gt;Bold&lt;/b&gt; and &amp;lt;tags&amp;gt; as text.&lt;/p&gt;"
                     "</description>%5</item>")
                     .arg(QString::fromUtf8(kHeadlines[(k + n + 2) % 6]))
                     .arg(n)
                     .arg(pageUrl(key, n), date,
                          n == 1 ? QStringLiteral("<enclosure url=\"%1\" type=\"image/png\" length=\"1\"/>")
                                       .arg(imageUrl((k + 5) % 12))
                                 : QString());
    }
    return utf8(QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>%1</title>"
                               "%2</channel></rss>")
                    .arg(key, items));
}

QByteArray FakeNewsSites::atom(const QString& key) const
{
    const int k = int(kKeys.indexOf(key));
    QString entries;
    for (int n = 1; n <= 4; ++n) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(nowMs_ - qint64(n * 4 + k % 4) * 3'600'000, Qt::UTC);
        // The self link comes before the alternate one, and its ".atom" address has no page here,
        // so a reader has to choose by rel instead of taking the first link.
        entries += QStringLiteral(
                       "<entry><title type=\"html\">%1 (%2)</title>"
                       "<link rel=\"self\" href=\"%3.atom\"/><link rel=\"alternate\" type=\"text/html\" "
                       "href=\"%3\"/><id>urn:%4:%2</id><updated>%5</updated>"
                       "<summary type=\"html\">&lt;p&gt;Summary of entry %2.&lt;/p&gt;</summary></entry>")
                       .arg(QString::fromUtf8(kHeadlines[(k + n + 4) % 6]))
                       .arg(n)
                       .arg(pageUrl(key, n), key, t.toString(Qt::ISODate));
    }
    return utf8(QStringLiteral("<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">"
                               "<title>%1</title>%2</feed>")
                    .arg(key, entries));
}

// No feed answers with this by default; a test has to put it into a reply itself. It is HTML
// without any feed element.
QByteArray FakeNewsSites::blockPage()
{
    return QByteArrayLiteral("<!DOCTYPE html><html><head><title>Just a moment</title></head><body>"
                             "<h1>Checking your browser</h1><p>Please enable cookies.</p></body></html>");
}

QByteArray FakeNewsSites::articlePage(const QString& key, int n) const
{
    const int k = int(kKeys.indexOf(key));
    // The offset of 3 keeps the page's picture apart from the one in the feed item: for k = 3 and
    // n = 1 the feed names picture 4 and the page picture 7.
    const QString picture = imageUrl((k + n + 3) % 12);
    QString head;
    QString body;
    switch (n % 3) {
    case 0:
        // Both tags name the same picture, but the twitter one comes first and adds "?from=tw", so
        // the address a reader ends up with shows which tag it used.
        head = QStringLiteral("<meta name=\"twitter:image\" content=\"%1?from=tw\">"
                              "<meta property=\"og:image\" content=\"%1\">")
                   .arg(picture);
        break;
    case 1:
        head = QStringLiteral("<meta name=\"twitter:image:src\" content=\"%1\">").arg(picture);
        break;
    default:
        // The real picture is only in data-src, behind a logo and a grey placeholder. Cutting off
        // the origin leaves a path such as "/news/img/9.png", which the reader must resolve
        // against the page address.
        body = QStringLiteral("<img src=\"/static/logo.png\"><img src=\"/static/grey.png\" "
                              "data-src=\"%1\" width=\"640\" height=\"360\">")
                   .arg(picture.mid(server_.origin().size()));
        break;
    }
    return utf8(QStringLiteral("<!DOCTYPE html><html><head><title>%1 %2</title>%3</head><body>"
                               "<article>%4<p>Article text.</p></article></body></html>")
                    .arg(key)
                    .arg(n)
                    .arg(head, body));
}

QByteArray FakeNewsSites::generatedRss(const QString& key, int count) const
{
    QString items;
    for (int n = 1; n <= count; ++n) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(nowMs_ - qint64(n) * 3'600'000, Qt::UTC);
        // These links point to a reserved example host instead of the fake server, so the articles
        // cannot be fetched from it. A count of 0 or less gives a channel without items.
        items += QStringLiteral("<item><title>%1 %2</title><link>https://%1.news.example/%2</link>"
                                "<pubDate>%3</pubDate></item>")
                     .arg(key)
                     .arg(n)
                     .arg(QLocale::c().toString(t, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" GMT"));
    }
    return utf8(QStringLiteral("<rss><channel>%1</channel></rss>").arg(items));
}

} // namespace tessaro::test
