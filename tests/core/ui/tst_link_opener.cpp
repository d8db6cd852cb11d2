/*
 * Feeds addresses to openChatLink and checks where each one ends up: in the external link window,
 * on one of three in-app pages, or nowhere. Two recording fakes stand in for the router and the
 * window, and open() wires them up afresh for each address. Official sites are offered to the
 * window first and fall back to an in-app web page when it declines. Other sites go to a confirm
 * page, blocked ones to a block page, and the remaining tests cover addresses that parse
 * ambiguously and the encoding of the address inside the pushed location.
 */
#include "core/ui/chat_link_opener.h"
#include "core/ui/external_link_window.h"
#include "core/ui/link_router.h"
#include "core/util/link_safety.h"

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace tessaro;

namespace {

// The rows below expect m.official.com to count as official although the rule names
// im.official.com, so the match is wider than the exact host. The word is matched without regard
// to case.
const LinkSafetyRules kRules{QStringLiteral("im.official.com"),
                             QStringLiteral("www.tessaro.example"),
                             {QStringLiteral("badword")}};

// Keeps the pushed locations in order and navigates nowhere.
class FakeRouter final : public LinkRouter {
public:
    QStringList pushed;
    void push(const QString& location) override { pushed.append(location); }
};

// Records every address it is asked to take; takes them when available.
class FakeLinkWindow final : public ExternalLinkWindow {
public:
    // The value handed back to the opener; false means the window did not take the address, which
    // is what triggers the in-app web page for official links.
    bool available = true;
    QStringList asked;
    bool openExternalLinkWindow(const QString& address) override
    {
        asked.append(address);
        return available;
    }
};

// Copies of both records, so they outlive the fakes that open() destroys on return.
struct Opened {
    QStringList pushed;
    QStringList asked;
};

// The records are read as soon as openChatLink returns, so the routing has to be finished by then;
// a push made in a later turn would be missed here.
Opened open(const QString& address, bool windowAvailable)
{
    FakeRouter router;
    FakeLinkWindow window;
    window.available = windowAvailable;
    openChatLink(address, kRules, router, window);
    return {router.pushed, window.asked};
}

} // namespace

class TestLinkOpener : public QObject {
    Q_OBJECT

private slots:
    void eachLinkGoesToItsPlace_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("windowAvailable");
        QTest::addColumn<QStringList>("pushed");
        QTest::addColumn<QStringList>("asked");

        QTest::newRow("official, web window")
            << "https://www.tessaro.example/news/1" << true << QStringList()
            << QStringList{"https://www.tessaro.example/news/1"};
        // The window is still asked before the fallback, so the address appears in both lists. In
        // the pushed location the title is the host, and src is percent-encoded, with ":" as %3A
        // and "/" as %2F.
        QTest::newRow("official, no web window")
            << "https://www.tessaro.example/news/1" << false
            << QStringList{"/mine/webview?title=www.tessaro.example&src=https%3A%2F%2Fwww."
                           "tessaro.example%2Fnews%2F1"}
            << QStringList{"https://www.tessaro.example/news/1"};
        // The address has a query of its own: "?a=1" becomes "%3Fa%3D1" and stays inside src.
        QTest::newRow("official api site, no web window")
            << "http://m.official.com/p?a=1" << false
            << QStringList{"/mine/webview?title=m.official.com&src=http%3A%2F%2Fm.official.com%"
                           "2Fp%3Fa%3D1"}
            << QStringList{"http://m.official.com/p?a=1"};
        // Scheme and host come out in lower case: what is opened is the normalised address that
        // the rules were applied to, not the text as typed.
        QTest::newRow("official, opened as judged")
            << "HTTPS://WWW.Tessaro.example/x" << true << QStringList()
            << QStringList{"https://www.tessaro.example/x"};
        // The window is available here but must not be asked, since a site that is not official
        // needs the user's confirmation first.
        QTest::newRow("third party")
            << "https://other.example.org/a?b=1" << true
            << QStringList{"/mine/linkConfirm?url=https%3A%2F%2Fother.example.org%2Fa%3Fb%3D1"}
            << QStringList();
        QTest::newRow("third party, no web window")
            << "http://other.example.org/" << false
            << QStringList{"/mine/linkConfirm?url=http%3A%2F%2Fother.example.org%2F"}
            << QStringList();
        QTest::newRow("blocked word")
            << "https://other.example.org/badword" << true
            << QStringList{"/mine/linkBlocked?url=https%3A%2F%2Fother.example.org%2Fbadword"}
            << QStringList();
        // The blocked word outranks the official host, and "BadWord" matches the rule's "badword".
        QTest::newRow("blocked word on an official site")
            << "https://www.tessaro.example/BadWord" << true
            << QStringList{"/mine/linkBlocked?url=https%3A%2F%2Fwww.tessaro.example%2FBadWord"}
            << QStringList();
        // The word counts in the query as well as in the path.
        QTest::newRow("blocked, no web window")
            << "https://other.example.org/?q=badword" << false
            << QStringList{"/mine/linkBlocked?url=https%3A%2F%2Fother.example.org%2F%3Fq%3Dbadword"}
            << QStringList();
        // From here on the rows expect no push and no request: the text is either no absolute web
        // address or has a scheme other than http and https.
        QTest::newRow("bare word") << "hello" << true << QStringList() << QStringList();
        QTest::newRow("relative path") << "/mine/setting" << true << QStringList() << QStringList();
        QTest::newRow("address without scheme")
            << "www.tessaro.example" << true << QStringList() << QStringList();
        QTest::newRow("empty") << "" << true << QStringList() << QStringList();
        QTest::newRow("javascript")
            << "javascript:alert(document.cookie)" << true << QStringList() << QStringList();
        // The host part is the official one, so a check of the host alone would let this through;
        // the scheme has to be checked too.
        QTest::newRow("javascript with slashes") << "javascript://www.tessaro.example/%0aalert(1)"
                                                 << true << QStringList() << QStringList();
        QTest::newRow("local file with a host")
            << "file://localhost/etc/passwd" << true << QStringList() << QStringList();
        QTest::newRow("local file")
            << "file:///etc/passwd" << false << QStringList() << QStringList();
        QTest::newRow("mail") << "mailto:someone@www.tessaro.example" << true << QStringList()
                              << QStringList();
        QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << true << QStringList()
                              << QStringList();
        QTest::newRow("ftp") << "ftp://www.tessaro.example/file" << true << QStringList()
                             << QStringList();
    }
    void eachLinkGoesToItsPlace()
    {
        QFETCH(QString, address);
        QFETCH(bool, windowAvailable);
        QFETCH(QStringList, pushed);
        QFETCH(QStringList, asked);

        const Opened opened = open(address, windowAvailable);
        QCOMPARE(opened.pushed, pushed);
        QCOMPARE(opened.asked, asked);
    }

    // Addresses whose parsers disagree about the host: never opened, at most
    // shown on the block page.
    void ambiguousAddressesNeverOpen_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("backslash before an official host")
            << "https://evil.example.org\\@www.tessaro.example/";
        QTest::newRow("backslash in the host") << "https://www.tessaro.example\\.evil.org/";
        // %0a decodes to a line feed, so the host depends on whether a parser decodes it, rejects
        // it or cuts there.
        QTest::newRow("control character in the host")
            << "https://www.tessaro.example%0a.evil.org/";
    }
    void ambiguousAddressesNeverOpen()
    {
        QFETCH(QString, address);
        // Both states matter: with the window unavailable, an address wrongly judged official
        // would show up as a pushed web page. An empty push list passes too.
        for (const bool windowAvailable : {true, false}) {
            const Opened opened = open(address, windowAvailable);
            QVERIFY2(opened.asked.isEmpty(), qPrintable(opened.asked.join(u' ')));
            for (const QString& location : opened.pushed)
                QVERIFY2(location.startsWith(QLatin1String("/mine/linkBlocked?")),
                         qPrintable(location));
        }
    }

    // Characters that mean something in a query travel inside one value and
    // come out as the address that was judged.
    void addressTravelsIntactInTheQuery_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("official");
        QTest::addColumn<QString>("expected");

        // The space becomes %20 while "+" and %26 stay as they are. To survive one decoding, %26
        // has to be pushed as %2526; pushed bare, it would come back as "&".
        QTest::newRow("spaces, ampersand, plus and fragment")
            << "https://other.example.org/s?q=a b&x=1+2&y=%26#part=2" << false
            << "https://other.example.org/s?q=a%20b&x=1+2&y=%26#part=2";
        // This address carries its own title and src, which must not be mistaken for the two items
        // of the outer query.
        QTest::newRow("official with a query of its own")
            << "https://www.tessaro.example/p?title=x&src=y#z" << true
            << "https://www.tessaro.example/p?title=x&src=y#z";
        QTest::newRow("unicode path")
            << "https://other.example.org/文章?id=1&t=é" << false
            << "https://other.example.org/%E6%96%87%E7%AB%A0?id=1&t=%C3%A9";
    }
    void addressTravelsIntactInTheQuery()
    {
        QFETCH(QString, address);
        QFETCH(bool, official);
        QFETCH(QString, expected);

        // The window declines, so official addresses are pushed as a location as well and both
        // kinds can be taken apart below.
        const Opened opened = open(address, false);
        QCOMPARE(opened.pushed.size(), 1);
        // Strict parsing refuses characters that should have been encoded, where the default
        // tolerant mode would quietly repair them.
        const QUrl location(opened.pushed.first(), QUrl::StrictMode);
        QVERIFY(location.isValid());
        const QUrlQuery query(location);
        if (official) {
            QCOMPARE(location.path(), QStringLiteral("/mine/webview"));
            // Exactly two items, title and src: an "&" left bare in the address would add more.
            QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
            QCOMPARE(query.queryItemValue(QStringLiteral("src"), QUrl::FullyDecoded), expected);
            QCOMPARE(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded),
                     QUrl(expected).host());
            QCOMPARE(opened.asked, QStringList{expected});
        } else {
            QCOMPARE(location.path(), QStringLiteral("/mine/linkConfirm"));
            QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 1);
            QCOMPARE(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), expected);
        }
        // A bare "#" from the address would start a fragment here and cut the value short.
        QVERIFY(!location.hasFragment());
    }
};

// No windows are created, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestLinkOpener)
#include "tst_link_opener.moc"
