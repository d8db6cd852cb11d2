#include "core/platform/desktop_window_args.h"
#include "log_capture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace tessaro;

// Both types are column types below, the optional one for rows in which nothing may be decoded.
// The macros have to stand at global scope.
Q_DECLARE_METATYPE(DesktopWindowArgs)
Q_DECLARE_METATYPE(std::optional<DesktopWindowArgs>)

namespace {

// Everything but the kind keeps its default, which is the state decode() must also produce for
// missing keys.
DesktopWindowArgs argsOf(DesktopWindowKind kind)
{
    DesktopWindowArgs args;
    args.kind = kind;
    return args;
}

// Escapes a value for use in a query, for example "[" to "%5B". The result is pure ASCII, so
// reading it as Latin-1 loses nothing.
QString enc(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

class TestDesktopWindowArgs : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<DesktopWindowArgs>("args");

        // Holds the characters that have a meaning in a URI or in JSON, along with a space,
        // non-ASCII text and quotes. A single missed escape would cut the value or change it.
        const QString odd = QStringLiteral("a&b=c+d#e%f g/h?i 中文 \"q\" {\"k\":1}");
        NewsCard card;
        card.id = QStringLiteral("42");
        card.title = odd;
        card.source = QStringLiteral("src");
        card.summary = QStringLiteral("line 1\nline 2");
        card.link = QStringLiteral("https://n.example/a?b=1&c=2");
        card.published = QDateTime(QDate(2024, 5, 1), QTime(8, 30));

        // A window of each kind must survive with no field set, so an empty field and a missing
        // key have to decode to the same value.
        for (auto kind : {DesktopWindowKind::Article, DesktopWindowKind::Melodeck,
                          DesktopWindowKind::News, DesktopWindowKind::Web, DesktopWindowKind::Call})
            QTest::addRow("%s, everything empty", qPrintable(desktopWindowKindName(kind)))
                << argsOf(kind);

        DesktopWindowArgs article = argsOf(DesktopWindowKind::Article);
        article.id = QStringLiteral("a 1&2");
        article.title = odd;
        article.card = card;
        QTest::newRow("article with a card") << article;

        DesktopWindowArgs cardWithoutTime = article;
        // The card was copied along with the article, so clearing its time here leaves the row
        // above as it was.
        cardWithoutTime.card->published.reset();
        cardWithoutTime.card->image.clear();
        QTest::newRow("article, card without time or image") << cardWithoutTime;

        DesktopWindowArgs web = argsOf(DesktopWindowKind::Web);
        web.title = QStringLiteral("docs.example");
        // The address has its own query, escape and fragment. Its %20 must be escaped once more,
        // or decoding would turn it into a space.
        web.url = QStringLiteral("https://docs.example/p?q=a+b&r=%20#frag");
        QTest::newRow("web") << web;

        DesktopWindowArgs call = argsOf(DesktopWindowKind::Call);
        call.id = QStringLiteral("10086");
        call.title = QStringLiteral("张三 & 李四");
        call.avatar = QStringLiteral("https://a.example/x.png?s=1");
        call.video = true;
        call.caller = true;
        // Covers both shapes of "urls", a single string and a list, and a credential with
        // characters that are special in a query.
        call.ice = {
            QJsonObject{{"urls", "turn:t.example:3478"}, {"username", "u"}, {"credential", "c=+&"}},
            QJsonObject{{"urls", QJsonArray{"stun:s1.example", "stun:s2.example"}}}};
        QTest::newRow("video call") << call;

        DesktopWindowArgs voice = call;
        voice.video = false;
        voice.ice.clear();
        QTest::newRow("voice call, callee, no servers") << voice;
    }
    // Encodes, checks the start of the text and the validity of the URI, then decodes. Comparing
    // whole values also catches a field that is encoded but never read back.
    void roundTrip()
    {
        QFETCH(DesktopWindowArgs, args);
        test::LogCapture log;
        const QString text = args.encode();
        QVERIFY(text.startsWith(QStringLiteral("tessaro://") + desktopWindowKindName(args.kind)));
        QVERIFY(args.toUri().isValid());
        const auto decoded = DesktopWindowArgs::decode(text);
        QVERIFY(decoded);
        QCOMPARE(*decoded, args);
        QVERIFY(log.lines().isEmpty());
    }

    void encodesKeysInOrderAndOnlyWhenSet()
    {
        DesktopWindowArgs call = argsOf(DesktopWindowKind::Call);
        call.id = QStringLiteral("7");
        call.title = QStringLiteral("a b");
        call.avatar = QStringLiteral("x");
        call.video = true;
        call.caller = true;
        call.ice = {QJsonObject{{"urls", "stun:s.example"}}};
        // Pins the exact text: a fixed key order, a space as %20 rather than a plus, flags as 1,
        // and the server list as escaped JSON.
        QCOMPARE(call.encode(),
                 QStringLiteral("tessaro://call?id=7&title=a%20b&avatar=x&video=1&caller=1&ice=") +
                     enc(QStringLiteral("[{\"urls\":\"stun:s.example\"}]")));

        DesktopWindowArgs web = argsOf(DesktopWindowKind::Web);
        web.url = QStringLiteral("https://h.example/?a=1&b=2");
        // Only the address is set, so url is the only key. Its "&" becomes %26; left bare, it
        // would start a new key named b.
        QCOMPARE(web.encode(),
                 QStringLiteral("tessaro://web?url=https%3A%2F%2Fh.example%2F%3Fa%3D1%26b%3D2"));
        // With no field set, the text ends after the kind, without a question mark.
        QCOMPARE(argsOf(DesktopWindowKind::News).encode(), QStringLiteral("tessaro://news"));
    }

    // Three outcomes are told apart: no value for text that is not a valid descriptor, a value
    // with defaults for keys that are missing or of the wrong type, and a value plus one log line
    // for JSON that does not parse.
    void decode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<DesktopWindowArgs>>("expected");
        QTest::addColumn<QString>("logged");

        const std::optional<DesktopWindowArgs> none;
        QTest::newRow("empty") << "" << none << "";
        QTest::newRow("another scheme") << "https://web?url=x" << none << "";
        // QUrl lower-cases the scheme while parsing, so a check of the parsed scheme alone would
        // let this one through.
        QTest::newRow("scheme in capitals") << "TESSARO://web" << none << "";
        QTest::newRow("no authority") << "tessaro:web?url=x" << none << "";
        QTest::newRow("unknown kind") << "tessaro://chat?id=1" << none << "";
        QTest::newRow("no kind") << "tessaro://?id=1" << none << "";
        QTest::newRow("not a URI: a raw space") << "tessaro://web?title=a b" << none << "";
        QTest::newRow("not a URI: bad escape") << "tessaro://web?title=%zz" << none << "";

        QTest::newRow("kind only, every key missing")
            << "tessaro://melodeck" << std::optional(argsOf(DesktopWindowKind::Melodeck)) << "";

        DesktopWindowArgs flags = argsOf(DesktopWindowKind::Call);
        // Only the text "1" switches a flag on; "true" and "yes" leave both at false.
        QTest::newRow("flags other than 1 are false")
            << "tessaro://call?video=true&caller=yes" << std::optional(flags) << "";

        DesktopWindowArgs news = argsOf(DesktopWindowKind::News);
        news.title = QStringLiteral("a+b 中");
        // The plus is not read as a space, %20 is, and the three escaped bytes form one character.
        // The result is "a+b 中", and the second title does not replace it.
        QTest::newRow("plus stays plus, unknown keys ignored, first of a repeated key")
            << "tessaro://news?foo=bar&title=a+b%20%E4%B8%AD&title=second" << std::optional(news)
            << "";

        DesktopWindowArgs ice = argsOf(DesktopWindowKind::Call);
        ice.ice = {QJsonObject{{"urls", "stun:s.example"}}};
        // Of the four entries only the object is kept. The number, the string and the nested list
        // are skipped without a log line.
        QTest::newRow("ice keeps only the maps")
            << "tessaro://call?ice=" + enc("[1,{\"urls\":\"stun:s.example\"},\"x\",[2]]")
            << std::optional(ice) << "";
        // Well-formed JSON of the wrong shape counts as an empty list and is not logged, unlike
        // the broken text two rows down.
        QTest::newRow("ice that is not a list")
            << "tessaro://call?ice=" + enc("{\"urls\":\"stun:s.example\"}")
            << std::optional(argsOf(DesktopWindowKind::Call)) << "";
        QTest::newRow("ice that is a bare number")
            << "tessaro://call?ice=5" << std::optional(argsOf(DesktopWindowKind::Call)) << "";
        // The list is cut off in the middle. The id is still decoded, so one bad field does not
        // lose the window.
        QTest::newRow("ice that does not parse")
            << "tessaro://call?id=1&ice=" + enc("[{\"credential\":\"SECRET\"") << std::optional([] {
                   auto a = argsOf(DesktopWindowKind::Call);
                   a.id = QStringLiteral("1");
                   return a;
               }())
            << "[窗口] ICE 参数解析失败，当空：";

        DesktopWindowArgs article = argsOf(DesktopWindowKind::Article);
        article.id = QStringLiteral("9");
        // Same rule as for the servers: broken card text is logged and the article opens without a
        // card, while the id 9 stays.
        QTest::newRow("card that does not parse")
            << "tessaro://article?id=9&card=" + enc("{\"title\":") << std::optional(article)
            << "[窗口] 卡片参数解析失败，当没有：";
        QTest::newRow("card that is not a map")
            << "tessaro://article?id=9&card=" + enc("[{\"id\":1}]") << std::optional(article) << "";

        DesktopWindowArgs withCard = article;
        withCard.card = NewsCard{};
        withCard.card->id = QStringLiteral("42");
        withCard.card->title = QStringLiteral("T");
        // The number 42 becomes the text "42". The time that cannot be read is left unset, without
        // a log line and without losing the rest of the card.
        QTest::newRow("card with a numeric id and an unreadable time")
            << "tessaro://article?id=9&card=" +
                   enc("{\"id\":42,\"title\":\"T\",\"published\":\"yesterday\"}")
            << std::optional(withCard) << "";
    }
    void decode()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<DesktopWindowArgs>, expected);
        QFETCH(QString, logged);

        test::LogCapture log;
        const auto decoded = DesktopWindowArgs::decode(text);
        // Compared first, so that both sides are known to hold a value before they are
        // dereferenced below.
        QCOMPARE(decoded.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*decoded, *expected);
        if (logged.isEmpty()) {
            QVERIFY(log.lines().isEmpty());
        } else {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(log.lines().first().startsWith(logged), qPrintable(log.lines().first()));
            // The descriptor itself never reaches the log.
            QVERIFY(!log.lines().first().contains(u"SECRET"));
        }
    }

    // The leading arguments need not be descriptors; each one that fails to decode is passed over.
    // In the second call the web descriptor wins because it stands before the news one.
    void windowArgsOfTakesTheFirstThatDecodes()
    {
        const QString news = QStringLiteral("tessaro://news?title=N");
        const QString web = QStringLiteral("tessaro://web?url=https%3A%2F%2Fw.example");
        QCOMPARE(windowArgsOf({"multi_window", "3", news})->kind, DesktopWindowKind::News);
        QCOMPARE(windowArgsOf({"multi_window", "3", "tessaro://bad", web, news})->kind,
                 DesktopWindowKind::Web);
        // When nothing decodes, or the list is empty, the result holds no value, so a caller must
        // check it before use.
        QVERIFY(!windowArgsOf({"multi_window", "3", "garbage"}));
        QVERIFY(!windowArgsOf({}));
    }

    // The title is the host alone, in lower case and without the port: "Docs.Example:8443" gives
    // "docs.example". Text without a usable host gives an empty title.
    void webWindowTitleIsTheHost_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("title");
        QTest::newRow("address") << "https://Docs.Example:8443/p?q=1"
                                 << "docs.example";
        QTest::newRow("not an address") << "not an address"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("broken") << "http://exa mple.com/"
                                << "";
    }
    void webWindowTitleIsTheHost()
    {
        QFETCH(QString, address);
        QFETCH(QString, title);
        QCOMPARE(webWindowTitleOf(address), title);
    }
};

// Arguments and their text form need no GUI, so a core application is enough. The .moc include
// below is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestDesktopWindowArgs)
#include "tst_desktop_window_args.moc"
