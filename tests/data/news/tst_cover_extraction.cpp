/*
 * Checks which picture htmlMetaImage() picks as the cover of a news page. Each row gives a page's
 * HTML, its address and the expected cover, where an empty text means that no picture qualifies.
 * The rows cover two sources in order: the meta tags, then the img tags of the body, which face
 * stricter tests of size and extension. The address matters only for links that are not complete
 * in themselves.
 */
#include "data/news/cover_extraction.h"

#include <QTest>

using namespace tessaro;
using namespace Qt::StringLiterals;

class TestCoverExtraction : public QObject {
    Q_OBJECT

private slots:
    void pages_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("cover");
        // The folder in this address matters: a link starting with a slash resolves against the
        // host, other relative links against /news/2024/.
        const QString page = u"https://n.example/news/2024/a.html"_s;
        QTest::newRow("open graph wins over an earlier twitter image")
            << u"<meta name=\"twitter:image\" content=\"https://i.example/tw.jpg\">"
               "<meta property=\"og:image\" content=\"https://i.example/og.jpg\">"_s
            << page << u"https://i.example/og.jpg"_s;
        // An inline data picture cannot be the cover, but it does not end the search: the next
        // matching meta tag is used.
        QTest::newRow("data meta skipped for the next")
            << u"<meta property=\"og:image\" content=\"data:image/png;base64,AA\">"
               "<meta property=\"og:image:secure_url\" content=\"https://i.example/s.jpg\">"_s
            << page << u"https://i.example/s.jpg"_s;
        QTest::newRow("first twitter image")
            << u"<meta name=\"twitter:image:src\" content=\"https://i.example/1.jpg\">"
               "<meta name=\"twitter:image\" content=\"https://i.example/2.jpg\">"_s
            << page << u"https://i.example/1.jpg"_s;
        // The first pass turns &amp;amp; into &amp; and the second turns that into &, which gives
        // a=1&b=2.
        QTest::newRow("meta content unescaped twice")
            << u"<meta property=\"og:image\" content=\"https://i.example/p.jpg?a=1&amp;amp;b=2\">"_s
            << page << u"https://i.example/p.jpg?a=1&b=2"_s;
        // The first picture is passed over as a logo. In the second tag data-src wins over src,
        // because a lazily loaded picture keeps only a placeholder in src.
        QTest::newRow("lazy picture after a logo")
            << u"<img src=\"/static/logo.png\"><img src=\"/static/grey.png\" data-src=\"/img/photo.jpg\">"_s
            << page << u"https://n.example/img/photo.jpg"_s;
        // 640 by 120 is refused for its height, while the next row gives no height and is
        // accepted: a missing size does not count against a picture.
        QTest::newRow("wide but short is decoration")
            << u"<img src=\"https://i.example/banner.jpg\" width=\"640\" height=\"120\">"_s << page
            << QString();
        QTest::newRow("width alone is content")
            << u"<img src=\"https://i.example/a.jpg\" width=\"640\">"_s << page
            << u"https://i.example/a.jpg"_s;
        // The address ends in "w=640", so the extension has to be read from the path before the
        // question mark, and the query stays in the result.
        QTest::newRow("path decides the extension")
            << u"<img src=\"https://i.example/a.jpg?w=640\" width=\"640\" height=\"480\">"_s << page
            << u"https://i.example/a.jpg?w=640"_s;
        QTest::newRow("gif, svg and no extension are never content covers")
            << u"<img src=\"https://i.example/a.gif\"><img src=\"https://i.example/b.svg\">"
               "<img src=\"https://i.example/c\">"_s
            << page << QString();
        // The same address is refused as an img in the row above; in a meta tag the page itself
        // has named it as its picture.
        QTest::newRow("meta image has no extension test")
            << u"<meta property=\"og:image\" content=\"https://i.example/c\">"_s << page
            << u"https://i.example/c"_s;
        QTest::newRow("protocol-relative")
            << u"<meta property=\"og:image\" content=\"//i.example/p.jpg\">"_s << page
            << u"https://i.example/p.jpg"_s;
        // The picture is named by data-original alone, with no src, and resolves against the
        // folder of the page, not its host.
        QTest::newRow("relative against the page")
            << u"<img data-original=\"pics/p.jpg\">"_s << page << u"https://n.example/news/2024/pics/p.jpg"_s;
        QTest::newRow("without a page address it stays relative")
            << u"<img data-original=\"/pics/p.jpg\">"_s << QString() << u"/pics/p.jpg"_s;
        // Meta tags are matched in lower case only, so this one is not seen and the body picture
        // is taken.
        QTest::newRow("capital meta tags fall back to content")
            << u"<META PROPERTY=\"og:image\" CONTENT=\"https://i.example/og.jpg\">"
               "<img src=\"https://i.example/body.jpg\">"_s
            << page << u"https://i.example/body.jpg"_s;
        QTest::newRow("tracking pixel")
            << u"<img src=\"https://i.example/p.png\" height=\"1\">"_s << page << QString();
        QTest::newRow("share badge")
            << u"<img src=\"https://i.example/share-weibo.png\">"_s << page << QString();
        QTest::newRow("empty page") << QString() << page << QString();
    }
    void pages()
    {
        QFETCH(QString, html);
        QFETCH(QString, page);
        QFETCH(QString, cover);
        QCOMPARE(htmlMetaImage(html, page), cover);
    }
};

QTEST_GUILESS_MAIN(TestCoverExtraction)
#include "tst_cover_extraction.moc"
