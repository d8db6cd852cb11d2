/*
 * Checks the way from feed text to articles: parseFeedXml() as a whole, and the feedtext helpers
 * that clean links, entities, dates and markup. The small builders below wrap a row's items in a
 * complete RSS document, so that a row shows only what it is about. Rows with an empty expected
 * text or list stand for input that must be dropped quietly. The expected texts also fix the order
 * of the cleaning steps, such as unescaping before a link's query is split.
 */
#include "data/news/feed_parser.h"

#include <QTest>

using namespace tessaro;
using namespace Qt::StringLiterals;

namespace {

// The first value must come back as the source of each article, which items() checks.
NewsFeed feed()
{
    return NewsFeed{u"ithome"_s, u"news.source.ithome"_s, u"https://feed.example/rss"_s,
                    u"https://feed.example/"_s, true};
}

// Items go in as raw XML without escaping, so a row must write an ampersand in a link as &amp;
// itself.
QString rss(const QString& items)
{
    return u"<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Feed</title>"_s + items
           + u"</channel></rss>"_s;
}

// A moment on 1 January 2024 in UTC, the common ground on which dates with different zones are
// compared.
QDateTime utc(int h, int m = 0)
{
    return QDateTime(QDate(2024, 1, 1), QTime(h, m), Qt::UTC);
}

} // namespace

// QTest stores a column's values by meta type, so the optional has to be declared as one before it
// can be a column in dates_data().
Q_DECLARE_METATYPE(std::optional<QDateTime>)

class TestFeedParser : public QObject {
    Q_OBJECT

private slots:
    void items_data()
    {
        // The ids and links columns run in parallel, one entry per expected article in feed order;
        // two empty lists mean that no article comes out.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("links");

        QTest::newRow("empty text") << QString() << QStringList() << QStringList();
        // The page contains a well-formed item with title and link, yet gives nothing: an HTML
        // page sent in place of a feed must not turn into articles.
        QTest::newRow("html block page")
            << u"<html><body><div class=\"item\">Access denied</div><item><title>x</title>"
               "<link>https://n.example/x</link></item></body></html>"_s
            << QStringList() << QStringList();
        QTest::newRow("item without title skipped")
            << rss(u"<item><link>https://n.example/1</link></item>"
                   "<item><title>Two</title><link>https://n.example/2</link></item>"_s)
            << QStringList{u"https://n.example/2"_s} << QStringList{u"https://n.example/2"_s};
        // A title alone is not enough. With neither a guid nor a link there is nothing to tell the
        // article apart by, so it is dropped.
        QTest::newRow("item without any id skipped")
            << rss(u"<item><title>Lost</title></item>"_s) << QStringList() << QStringList();
        // The guid identifies the article, so the second item is dropped as a repeat although its
        // title and link differ.
        QTest::newRow("duplicate guid keeps the first")
            << rss(u"<item><title>A</title><guid>g1</guid><link>https://n.example/a</link></item>"
                   "<item><title>B</title><guid>g1</guid><link>https://n.example/b</link></item>"_s)
            << QStringList{u"g1"_s} << QStringList{u"https://n.example/a"_s};
        // The alternate link is taken even though the self link comes first, and the entry's own
        // id is preferred to the link as the article id.
        QTest::newRow("atom self before alternate")
            << u"<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>E</title>"
               "<link rel=\"self\" href=\"https://n.example/B\"/>"
               "<link rel=\"alternate\" href=\"https://n.example/A\"/><id>e1</id></entry></feed>"_s
            << QStringList{u"e1"_s} << QStringList{u"https://n.example/A"_s};
        // With no alternate, the self link is better than none, and with no id element it also
        // becomes the article id.
        QTest::newRow("atom only self")
            << u"<feed><entry><title>E</title><link rel=\"self\" href=\"https://n.example/B\"/>"
               "</entry></feed>"_s
            << QStringList{u"https://n.example/B"_s} << QStringList{u"https://n.example/B"_s};
        // This also mixes <ENTRY> with </entry>, so entry tags are matched without regard to case.
        QTest::newRow("atom single-quoted alternate is the first href")
            << u"<feed><ENTRY><title>E</title><link rel='alternate' href='https://n.example/C'/>"
               "</entry></feed>"_s
            << QStringList{u"https://n.example/C"_s} << QStringList{u"https://n.example/C"_s};
        // &amp; must be unescaped before the query is split, or the keys after it would not be
        // recognised. Then port 443, utm_source, from and the fragment go, and id=5 stays because
        // it selects the page.
        QTest::newRow("tracking keys and fragment dropped")
            << rss(u"<item><title>T</title><link>https://n.example:443/a?id=5&amp;utm_source=rss&amp;from=feed#top</link></item>"_s)
            << QStringList{u"https://n.example/a?id=5"_s} << QStringList{u"https://n.example/a?id=5"_s};
        // The link is left empty because its scheme is refused, but the text still serves as the
        // id, so the article is kept and can be recognised again.
        QTest::newRow("javascript link refused, still the id")
            << rss(u"<item><title>T</title><link>javascript:alert(1)</link></item>"_s)
            << QStringList{u"javascript:alert(1)"_s} << QStringList{QString()};
    }
    void items()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, links);
        const QList<NewsArticle> articles = parseFeedXml(text, feed());
        QStringList gotIds;
        QStringList gotLinks;
        for (const NewsArticle& a : articles) {
            gotIds.append(a.id);
            gotLinks.append(a.link);
            QCOMPARE(a.source, u"ithome"_s);
            QVERIFY(!a.read);
        }
        QCOMPARE(gotIds, ids);
        QCOMPARE(gotLinks, links);
    }

    void normalizeLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("id kept, utm and from gone")
            << u"https://n.example/a?id=5&utm_source=rss&from=feed#top"_s << u"https://n.example/a?id=5"_s;
        // When the last key is removed, the question mark goes with it; otherwise the same page
        // would have two spellings.
        QTest::newRow("only spm loses the question mark")
            << u"https://n.example/a?spm=1.2"_s << u"https://n.example/a"_s;
        // A link without a host is returned as it is, tracking keys included.
        QTest::newRow("relative keeps its query")
            << u"/a?utm_source=x&id=1"_s << u"/a?utm_source=x&id=1"_s;
        // Port 80 is the default for http and adds nothing to the address, whereas 8080 in the
        // next row names a different server.
        QTest::newRow("default port dropped, other kept")
            << u"http://n.example:80/x"_s << u"http://n.example/x"_s;
        QTest::newRow("other port kept") << u"http://n.example:8080/x"_s << u"http://n.example:8080/x"_s;
        // The CDATA wrapper is removed first and the blanks inside it are trimmed after that.
        QTest::newRow("CDATA and blanks") << u"<![CDATA[ https://n.example/a ]]>"_s << u"https://n.example/a"_s;
        QTest::newRow("empty") << u"  "_s << QString();
    }
    void normalizeLink()
    {
        QFETCH(QString, link);
        QFETCH(QString, normalized);
        QCOMPARE(feedtext::normalizeLink(link), normalized);
    }

    void unescape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        // Each entity is decoded once: &amp;amp; becomes &amp; and is not read again, so escaped
        // markup loses exactly one level.
        QTest::newRow("one pass of amp") << u"&lt;b&gt;AT&amp;amp;T&lt;/b&gt;"_s << u"<b>AT&amp;T</b>"_s;
        // Both number forms are read: hex 4E2D, and decimal 25991, which is hex 6587.
        QTest::newRow("hex then decimal") << u"&#x4E2D;&#25991;"_s << u"\u4E2D\u6587"_s;
        // Code 0 and 110000 hex, one past the last Unicode code point, are removed whole, and the
        // text around them closes up.
        QTest::newRow("zero and too large removed") << u"a&#0;b&#x110000;c"_s << u"abc"_s;
        QTest::newRow("upper case named") << u"&LT;&NBSP;&AMP;"_s << u"< &"_s;
        // Named entities are known in all lower or all upper case only, and an unknown name is
        // left in the text unchanged.
        QTest::newRow("mixed case stays") << u"&Amp;&copy;"_s << u"&Amp;&copy;"_s;
        // This code point lies above FFFF, so it needs two UTF-16 units in a QString; cutting it
        // to one would give a wrong character.
        QTest::newRow("astral") << u"&#x1F600;"_s << QString::fromUcs4(U"\U0001F600");
        QTest::newRow("quotes and dashes") << u"&ldquo;&rdquo;&lsquo;&rsquo;&mdash;&ndash;&hellip;&middot;"_s
                                           << u"\u201C\u201D\u2018\u2019\u2014\u2013\u2026\u00B7"_s;
    }
    void unescape()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QCOMPARE(feedtext::unescape(text), plain);
    }

    void titlesAreUnescapedOnceBodiesTwice()
    {
        // The same escaped text goes into both elements. One pass gives the title <b>AT&amp;T</b>,
        // whose tags stay as visible text. The description gets a second pass and loses its tags,
        // which leaves AT&T.
        const QString escaped = u"&lt;b&gt;AT&amp;amp;T&lt;/b&gt;"_s;
        const QList<NewsArticle> articles = parseFeedXml(
            rss(u"<item><title>"_s + escaped + u"</title><guid>1</guid><description>"_s + escaped
                + u"</description></item>"_s),
            feed());
        QCOMPARE(articles.size(), 1);
        QCOMPARE(articles[0].title, u"<b>AT&amp;T</b>"_s);
        QCOMPARE(articles[0].summary, u"AT&T"_s);
    }

    void htmlToText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("text");
        // Paragraphs are set apart by an empty line, a break gives a single new line, and a list
        // item starts with a middle dot.
        QTest::newRow("paragraphs, break, list")
            << u"<p>One</p><p>Two<br>Three</p><ul><li>A</li></ul>"_s << QString()
            << u"One\n\nTwo\nThree\n\n\u00B7 A"_s;
        // The first link points back to the article itself, so it goes together with its words
        // "Read more". It matches the article's link although the host's case, the closing slash
        // and the tracking key differ. The other link loses only its tag.
        QTest::newRow("self links go, others stay")
            << u"<p>Hi <a href=\"https://N.example/post/1/?utm_source=x\">Read more</a> "
               "<a href=\"https://other.example/\">Other</a></p>"_s
            << u"https://n.example/post/1"_s << u"Hi Other"_s;
        QTest::newRow("script and style removed")
            << u"<script>alert(1)</script><style>p{}</style><b>Hello</b>"_s << QString() << u"Hello"_s;
        // Tags that appear only after unescaping must still be treated as tags, so unescaping
        // comes before the markup is removed.
        QTest::newRow("escaped body becomes markup")
            << u"&lt;p&gt;One&lt;/p&gt;&lt;p&gt;Two&lt;/p&gt;"_s << QString() << u"One\n\nTwo"_s;
        // Tab, no-break space and ideographic space fold into one plain blank, and three breaks
        // leave no more than one empty line.
        QTest::newRow("blanks fold")
            << u"a \t\u00A0\u3000b<br/><br/><br/>c"_s << QString() << u"a b\n\nc"_s;
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void htmlToText()
    {
        QFETCH(QString, html);
        QFETCH(QString, link);
        QFETCH(QString, text);
        QCOMPARE(tessaro::htmlToText(html, link), text);
    }

    void longBodiesAreCut()
    {
        const QString body = QString(1199, u'x') + u' ';
        // The text has 999 + 2 + 199 = 1200 units. The first 1000 end in a blank, which is trimmed
        // before the ellipsis is added, so the result is 999 letters and the mark.
        const QString cut = feedtext::truncateSummary(QString(999, u'x') + u"  "_s + QString(199, u'y'));
        QCOMPARE(cut, QString(999, u'x') + u'\u2026');
        // Here the cut falls inside a run of letters, so 1000 units stay and the ellipsis makes
        // 1001.
        QCOMPARE(feedtext::truncateSummary(body).size(), 1001);
        // A text of exactly 1000 units is within the limit and gets no ellipsis.
        QCOMPARE(feedtext::truncateSummary(QString(1000, u'x')), QString(1000, u'x'));
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QDateTime>>("time");
        const std::optional<QDateTime> none;
        QTest::newRow("GMT") << u"Mon, 01 Jan 2024 10:00:00 GMT"_s << std::optional(utc(10));
        QTest::newRow("+0800") << u"Mon, 01 Jan 2024 10:00:00 +0800"_s << std::optional(utc(2));
        // Weekday and seconds may be missing. A zone behind UTC is added back: 10:00 plus 1:30 is
        // 11:30.
        QTest::newRow("-0130") << u"01 Jan 2024 10:00 -0130"_s << std::optional(utc(11, 30));
        QTest::newRow("no zone is UTC+8") << u"01 January 2024 10:00"_s << std::optional(utc(2));
        // Zone names other than GMT are not looked up, so EST counts as no zone and gets UTC+8:
        // 10:00 becomes 02:00 UTC.
        QTest::newRow("EST is UTC+8") << u"Mon, 01 Jan 2024 10:00:00 EST"_s << std::optional(utc(2));
        QTest::newRow("ISO without zone") << u"2024-01-01 10:00"_s << std::optional(utc(2));
        // A date alone means midnight at UTC+8, which is 16:00 UTC on the day before.
        QTest::newRow("ISO date only") << u"2024-01-01"_s
                                       << std::optional(QDateTime(QDate(2023, 12, 31), QTime(16, 0), Qt::UTC));
        QTest::newRow("ISO +08:00") << u"2024-01-01T10:00:00+08:00"_s << std::optional(utc(2));
        QTest::newRow("ISO Z") << u"2024-01-01T02:00:00Z"_s << std::optional(utc(2));
        QTest::newRow("CDATA") << u"<![CDATA[2024-01-01T02:00:00Z]]>"_s << std::optional(utc(2));
        QTest::newRow("month outside the list") << u"01 Foo 2024 10:00"_s << none;
        QTest::newRow("none of the forms") << u"last Tuesday"_s << none;
        QTest::newRow("empty") << QString() << none;
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QDateTime>, time);
        const auto read = feedtext::parseDate(text);
        // A failed QCOMPARE leaves the slot, so past this line both optionals are set or both are
        // empty, and reading through them below is valid.
        QCOMPARE(read.has_value(), time.has_value());
        if (time) {
            // The moment is compared in UTC so that the result does not depend on the time zone of
            // the machine; the next check wants the value itself in local time.
            QCOMPARE(read->toUTC(), *time);
            QCOMPARE(read->timeSpec(), Qt::LocalTime);
        }
    }

    void images_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("image");
        // An inline data picture does not end the search, so the thumbnail that follows is used.
        QTest::newRow("data media passed over for thumbnail")
            << u"<media:content url=\"data:image/png;base64,AAA\"/><media:thumbnail url=\"https://i.example/t.jpg\"/>"_s
            << u"https://i.example/t.jpg"_s;
        // The address has no extension, so the type alone marks it as a picture; in the next row
        // the type is missing and .png before the query decides.
        QTest::newRow("enclosure image type")
            << u"<enclosure url=\"https://i.example/p\" type=\"image/jpeg\"/>"_s << u"https://i.example/p"_s;
        QTest::newRow("enclosure png with query")
            << u"<enclosure url=\"https://i.example/p.png?x=1\"/>"_s << u"https://i.example/p.png?x=1"_s;
        QTest::newRow("audio enclosure")
            << u"<enclosure url=\"https://i.example/a.mp3\" type=\"audio/mpeg\"/>"_s << QString();
        // The first picture is one unit wide and is skipped as a tracking pixel, and the search
        // goes on within the same content.
        QTest::newRow("tiny img skipped in content")
            << u"<content:encoded><![CDATA[<img src=\"https://i.example/px.png\" width=\"1\"><img src=\"https://i.example/real.jpg\">]]></content:encoded>"_s
            << u"https://i.example/real.jpg"_s;
        // A picture found only in the description is not taken as the article's image, although
        // the same markup in content:encoded would be.
        QTest::newRow("picture only in description")
            << u"<description><![CDATA[<img src=\"https://i.example/d.jpg\">]]></description>"_s << QString();
        QTest::newRow("file image refused")
            << u"<media:content url=\"file:///etc/passwd.png\"/>"_s << QString();
    }
    void images()
    {
        QFETCH(QString, item);
        QFETCH(QString, image);
        const QList<NewsArticle> articles = parseFeedXml(
            rss(u"<item><title>T</title><guid>1</guid>"_s + item + u"</item>"_s), feed());
        // This also guards the index below: with no article the slot ends here.
        QCOMPARE(articles.size(), 1);
        QCOMPARE(articles[0].image, image);
    }

    void tinyImages_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("tiny");
        // The value counts with or without quotes, but it must be exactly 1: 10 and 1px are not
        // tiny. The attribute name is matched in lower case only.
        QTest::newRow("width=1") << u"<img width=1 src=x>"_s << true;
        QTest::newRow("height='1'") << u"<img height='1' src=x>"_s << true;
        QTest::newRow("width=10") << u"<img width=10>"_s << false;
        QTest::newRow("width=1px") << u"<img width=1px>"_s << false;
        QTest::newRow("WIDTH=1") << u"<img WIDTH=1>"_s << false;
        // The helper also takes a bare address, and a data address counts as tiny whatever its
        // picture measures.
        QTest::newRow("data:") << u"data:image/gif;base64,R0l"_s << true;
    }
    void tinyImages()
    {
        QFETCH(QString, tag);
        QFETCH(bool, tiny);
        QCOMPARE(feedtext::isTinyImage(tag), tiny);
    }

    // The text's length is built from the cap itself, so the test still exceeds it when the cap
    // changes.
    void oversizedInputIsCutBeforeScanning()
    {
        // An unclosed item over more than the cap: the lazy scan ends at the cap.
        const QString text = u"<rss><item><title>x</title>"_s + QString(kMaxFeedTextUnits + 1000, u'a');
        QVERIFY(parseFeedXml(text, feed()).isEmpty());
    }

    void tagTextRules()
    {
        // The opening tag may carry attributes, but its name must match whole: neither "titles"
        // nor "content:encoded" answers to a shorter name.
        QCOMPARE(feedtext::tagText(u"<title type=\"html\">A</title>"_s, u"title"_s), u"A"_s);
        QCOMPARE(feedtext::tagText(u"<titles>A</titles>"_s, u"title"_s), QString());
        QCOMPARE(feedtext::tagText(u"<content:encoded>A</content:encoded>"_s, u"content"_s), QString());
        // A self-closed tag has no text. A null QString equals an empty one in QCOMPARE, so these
        // checks do not tell the two apart.
        QCOMPARE(feedtext::tagText(u"<title/>"_s, u"title"_s), QString());
        // Only the first CDATA section is returned; the text around it and later sections are
        // ignored.
        QCOMPARE(feedtext::cdataOf(u"x<![CDATA[a]]>y<![CDATA[b]]>"_s), u"a"_s);
    }
};

QTEST_GUILESS_MAIN(TestFeedParser)
#include "tst_feed_parser.moc"
