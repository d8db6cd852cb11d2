#include "core/config/app_config.h"
#include "core/config/service_settings.h"
#include "core/util/link_parser.h"
#include "core/util/link_safety.h"

#include <QTest>

using namespace tessaro;

Q_DECLARE_METATYPE(tessaro::LinkSafety)

namespace {

const QString kApi = QStringLiteral("im.official.com");
const QString kWeb = QStringLiteral("www.tessaro.example");
const QString kLoopback = QStringLiteral("127.0.0.1:38123");
const QStringList kWords = {QStringLiteral("badword"), QStringLiteral("坏词")};

const char* nameOf(LinkSafety safety)
{
    switch (safety) {
    case LinkSafety::official:
        return "official";
    case LinkSafety::blocked:
        return "blocked";
    case LinkSafety::thirdParty:
        return "thirdParty";
    }
    return "?";
}

} // namespace

class TestLinkSafety : public QObject {
    Q_OBJECT
private slots:
    // opens: the exact address that may be opened ("" when it never opens).
    void classify_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("apiHost");
        QTest::addColumn<QString>("webDomain");
        QTest::addColumn<LinkSafety>("safety");
        QTest::addColumn<QString>("opens");

        const auto row = [](const char* name, const QString& address, const QString& api,
                            const QString& web, LinkSafety safety, const QString& opens) {
            QTest::newRow(name) << address << api << web << safety << opens;
        };
        using enum LinkSafety;

        // Official sites and their look-alikes.
        row("api host's site", "https://official.com/a", kApi, kWeb, official,
            "https://official.com/a");
        row("subdomain of the api host's site", "https://sub.official.com", kApi, kWeb, official,
            "https://sub.official.com");
        row("web domain's site", "https://news.tessaro.example/x?y=1", kApi, kWeb, official,
            "https://news.tessaro.example/x?y=1");
        row("same letters without the dot", "https://evilofficial.com", kApi, kWeb, thirdParty,
            "https://evilofficial.com");
        row("official name as a subdomain elsewhere", "https://official.com.evil.com/", kApi, kWeb,
            thirdParty, "https://official.com.evil.com/");
        row("upper case", "HTTPS://WWW.OFFICIAL.COM/Path", kApi, kWeb, official,
            "https://www.official.com/Path");
        row("port does not change the site", "https://official.com:8443/", kApi, kWeb, official,
            "https://official.com:8443/");
        row("neutral rules make nothing official", "https://official.com", "", "", thirdParty,
            "https://official.com");

        // Userinfo and ports must not fool the host check: what is judged is what opens.
        row("official name as userinfo", "http://official.com@evil.com/", kApi, kWeb, thirdParty,
            "http://official.com@evil.com/");
        row("official name and port as userinfo", "http://official.com:443@evil.com", kApi, kWeb,
            thirdParty, "http://official.com:443@evil.com");
        row("evil name and port as userinfo", "http://evil.com:80@official.com", kApi, kWeb,
            official, "http://evil.com:80@official.com");
        row("official name in the fragment", "http://evil.com#@official.com", kApi, kWeb,
            thirdParty, "http://evil.com#@official.com");
        row("official name in the query", "http://evil.com?@official.com", kApi, kWeb, thirdParty,
            "http://evil.com?@official.com");

        // Authorities that parsers read differently never open.
        row("backslash before the at sign", "http://evil.com\\@official.com", kApi, kWeb, blocked,
            "");
        row("backslashes for slashes", "https:\\\\evil.com", kApi, kWeb, blocked, "");
        row("space in the authority", "http://evil.com @official.com", kApi, kWeb, blocked, "");
        row("ideographic space in the authority", "http://evil.com\u3000@official.com", kApi, kWeb,
            blocked, "");
        row("tab in the authority", "http://evil.com\t@official.com", kApi, kWeb, blocked, "");
        row("control character in the path", "https://official.com/a\nb", kApi, kWeb, blocked, "");
        row("percent-encoded host", "http://evil%2Ecom/", kApi, kWeb, blocked, "");

        // Public suffixes: a shared suffix is no shared site.
        row("sibling under co.uk", "https://evil.co.uk", "im.tessaro.co.uk", kWeb, thirdParty,
            "https://evil.co.uk");
        row("own site under co.uk", "https://www.tessaro.co.uk", "im.tessaro.co.uk", kWeb, official,
            "https://www.tessaro.co.uk");
        row("the suffix co.uk itself", "https://co.uk", "im.tessaro.co.uk", kWeb, thirdParty,
            "https://co.uk");
        row("sibling under com.cn", "https://y.com.cn", "im.x.com.cn", kWeb, thirdParty,
            "https://y.com.cn");
        row("sibling page under github.io", "https://evil.github.io", kApi, "tessaro.github.io",
            thirdParty, "https://evil.github.io");
        row("own page under github.io", "https://docs.tessaro.github.io", kApi, "tessaro.github.io",
            official, "https://docs.tessaro.github.io");
        row("web domain that is itself a suffix: exact", "https://github.io/", kApi, "github.io",
            official, "https://github.io/");
        row("web domain that is itself a suffix: below it", "https://evil.github.io/", kApi,
            "github.io", thirdParty, "https://evil.github.io/");

        // Addresses and hosts without a registrable domain match only exactly.
        row("loopback api host and port", "http://127.0.0.1:38123/x", kLoopback, kWeb, official,
            "http://127.0.0.1:38123/x");
        row("loopback api host, other port", "http://127.0.0.1:9/", kLoopback, kWeb, thirdParty,
            "http://127.0.0.1:9/");
        row("loopback api host, default port", "http://127.0.0.1/", kLoopback, kWeb, thirdParty,
            "http://127.0.0.1/");
        row("private address beside a loopback api host", "http://192.168.0.1", kLoopback, kWeb,
            thirdParty, "http://192.168.0.1");
        row("other address on the api port", "http://10.0.0.1:38123", kLoopback, kWeb, thirdParty,
            "http://10.0.0.1:38123");
        row("short form of the loopback address", "http://127.1:38123/", kLoopback, kWeb, official,
            "http://127.0.0.1:38123/");
        row("localhost beside a loopback address", "http://localhost:38123", kLoopback, kWeb,
            thirdParty, "http://localhost:38123");
        row("localhost api host", "http://localhost:38123/a", "localhost:38123", kWeb, official,
            "http://localhost:38123/a");
        row("name under localhost", "http://evil.localhost:38123/", "localhost:38123", kWeb,
            thirdParty, "http://evil.localhost:38123/");
        row("ipv6 loopback api host", "http://[::1]:38123/", "[::1]:38123", kWeb, official,
            "http://[::1]:38123/");

        // Addresses without a scheme are read as http.
        row("www address", "www.official.com/x", kApi, kWeb, official, "http://www.official.com/x");
        row("user part and port without a scheme", "user@official.com:8080/p", kApi, kWeb, official,
            "http://user@official.com:8080/p");
        row("host and port without a scheme", "evil.com:8080", kApi, kWeb, thirdParty,
            "http://evil.com:8080");
        row("surrounding blanks", "  https://official.com  ", kApi, kWeb, official,
            "https://official.com");

        // Anything but an http(s) address with a host never opens.
        row("empty", "", kApi, kWeb, blocked, "");
        row("blank", "   ", kApi, kWeb, blocked, "");
        row("javascript", "javascript:alert(1)", kApi, kWeb, blocked, "");
        row("javascript with slashes", "javascript://official.com/%0Aalert(1)", kApi, kWeb, blocked,
            "");
        row("mail", "mailto:a@official.com", kApi, kWeb, blocked, "");
        row("file", "file:///etc/passwd", kApi, kWeb, blocked, "");
        row("ftp", "ftp://official.com", kApi, kWeb, blocked, "");
        row("data", "data:text/html,hi", kApi, kWeb, blocked, "");
        row("scheme only", "http://", kApi, kWeb, blocked, "");
        row("no slashes", "http:official.com", kApi, kWeb, blocked, "");
        row("empty host", "https:///official.com", kApi, kWeb, blocked, "");
        row("scheme-relative", "//evil.com/x", kApi, kWeb, blocked, "");
        row("empty label", "http://a..official.com", kApi, kWeb, blocked, "");
    }
    void classify()
    {
        QFETCH(QString, address);
        QFETCH(QString, apiHost);
        QFETCH(QString, webDomain);
        QFETCH(LinkSafety, safety);
        QFETCH(QString, opens);
        const LinkSafetyRules rules{apiHost, webDomain, kWords};

        const CheckedLink checked = checkLink(address, rules);
        QCOMPARE(nameOf(checked.safety), nameOf(safety));
        QCOMPARE(checked.url.toString(QUrl::FullyEncoded), opens);
        QCOMPARE(checked.url.isValid(), !opens.isEmpty());
        QCOMPARE(nameOf(linkSafetyOf(address, rules)), nameOf(safety));
        QCOMPARE(isOfficialLink(address, rules), safety == LinkSafety::official);
    }

    // A blocked word wins over an official host, wherever it stands.
    void blockedWords_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<LinkSafety>("safety");
        QTest::addColumn<bool>("officialHost");
        using enum LinkSafety;

        QTest::newRow("in the query of an official link")
            << "https://official.com/?q=badword" << kWords << blocked << true;
        QTest::newRow("in another case")
            << "https://official.com/p?q=BadWord" << kWords << blocked << true;
        QTest::newRow("in the host") << "https://badword.example/" << kWords << blocked << false;
        QTest::newRow("percent-encoded")
            << "https://official.com/?q=%62adword" << kWords << blocked << true;
        QTest::newRow("chinese word in the path")
            << "https://official.com/坏词/x" << kWords << blocked << true;
        QTest::newRow("chinese word percent-encoded")
            << "https://official.com/%E5%9D%8F%E8%AF%8D" << kWords << blocked << true;
        QTest::newRow("in a bare address") << "www.evil.com/badword" << kWords << blocked << false;
        QTest::newRow("words from settings in upper case")
            << "https://x.example/evilword" << QStringList{"EvilWord"} << blocked << false;
        QTest::newRow("none present") << "https://official.com/good" << kWords << official << true;
        QTest::newRow("blank words block nothing")
            << "https://evil.com/x" << QStringList{"", "  "} << thirdParty << false;
        QTest::newRow("no words") << "https://evil.com/badword" << QStringList() << thirdParty
                                  << false;
    }
    void blockedWords()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, words);
        QFETCH(LinkSafety, safety);
        QFETCH(bool, officialHost);
        const LinkSafetyRules rules{kApi, kWeb, words};
        QCOMPARE(nameOf(linkSafetyOf(address, rules)), nameOf(safety));
        QCOMPARE(isOfficialLink(address, rules), officialHost);
        // A blocked link has nothing to open.
        QCOMPARE(checkLink(address, rules).url.isValid(), safety != LinkSafety::blocked);
    }

    // The url a check lets through gets the same answer when it is checked
    // again in any of its spellings: the words are looked for in one form.
    void theVerdictHoldsForTheUrlThatOpens_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("word");
        QTest::addColumn<LinkSafety>("safety");
        using enum LinkSafety;
        QTest::newRow("a word made of an escape's digits") << "https://x.example/%" << "25" << thirdParty;
        QTest::newRow("escape digits in the query") << "https://x.example/?a=%&b" << "%25" << thirdParty;
        QTest::newRow("a stray percent keeps the rest literal")
            << "https://x.example/b%61d%" << "bad" << thirdParty;
        QTest::newRow("an escaped escape is decoded once")
            << "https://x.example/b%2561d" << "bad" << thirdParty;
        QTest::newRow("an escaped letter") << "https://x.example/b%61d" << "bad" << blocked;
        QTest::newRow("a word in an ACE host") << "http://xn--bd-via.com/" << "bäd" << blocked;
        QTest::newRow("a word in a Unicode host") << "http://bäd.com/" << "bäd" << blocked;
    }
    void theVerdictHoldsForTheUrlThatOpens()
    {
        QFETCH(QString, address);
        QFETCH(QString, word);
        QFETCH(LinkSafety, safety);
        const LinkSafetyRules rules{kApi, kWeb, {word}};
        const CheckedLink first = checkLink(address, rules);
        QCOMPARE(nameOf(first.safety), nameOf(safety));
        if (safety == LinkSafety::blocked)
            return;
        for (const QString& again : {first.url.toString(), QString::fromUtf8(first.url.toEncoded()),
                                     first.url.toDisplayString()}) {
            const CheckedLink second = checkLink(again, rules);
            QVERIFY2(second.safety == first.safety, qPrintable(again));
            QCOMPARE(second.url.toEncoded(), first.url.toEncoded());
        }
    }

    // The rules come from the running configuration: a loopback server makes
    // its own origin official.
    void rulesFromConfiguration()
    {
        const AppConfig config = AppConfig::resolve("http://127.0.0.1:38123");
        ServiceSettings settings;
        settings.webDomain = QStringLiteral("www.tessaro.example");
        settings.blockedWords = kWords;
        const LinkSafetyRules rules = LinkSafetyRules::from(config, settings);

        QCOMPARE(nameOf(linkSafetyOf(config.apiBase() + QStringLiteral("/static/a.png"), rules)),
                 nameOf(LinkSafety::official));
        QCOMPARE(nameOf(linkSafetyOf(QStringLiteral("https://shop.tessaro.example"), rules)),
                 nameOf(LinkSafety::official));
        QCOMPARE(nameOf(linkSafetyOf(QStringLiteral("http://127.0.0.1:1/"), rules)),
                 nameOf(LinkSafety::thirdParty));
        QCOMPARE(
            nameOf(linkSafetyOf(QStringLiteral("https://shop.tessaro.example/badword"), rules)),
            nameOf(LinkSafety::blocked));
    }

    // Links found in a message are judged by the url the parser gives them.
    void linksFoundInMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("judged");
        QTest::newRow("official www link ending a sentence")
            << "看这里www.official.com/news。"
            << QStringList{"official http://www.official.com/news"};
        QTest::newRow("bare third-party name and an official one")
            << "evil.com 和 sub.official.com"
            << QStringList{"thirdParty http://evil.com", "official http://sub.official.com"};
        QTest::newRow("userinfo link in a sentence")
            << "点 http://official.com@evil.com/ 吧"
            << QStringList{"thirdParty http://official.com@evil.com/"};
    }
    void linksFoundInMessages()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, judged);
        const LinkSafetyRules rules{kApi, kWeb, kWords};
        QStringList out;
        for (const auto& segment : parseLinkSegments(message)) {
            if (const auto* link = std::get_if<UrlLinkSegment>(&segment)) {
                const CheckedLink checked = checkLink(link->url, rules);
                out << QString::fromLatin1(nameOf(checked.safety)) + u' ' +
                           checked.url.toString(QUrl::FullyEncoded);
            }
        }
        QCOMPARE(out, judged);
    }
};

QTEST_GUILESS_MAIN(TestLinkSafety)
#include "tst_link_safety.moc"
