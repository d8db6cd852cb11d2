#include "core/util/link_parser.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace tessaro;

namespace {

// One line per piece: "link <text> -> <url>" or "plain <text>".
QStringList describe(const QList<LinkSegment>& segments)
{
    QStringList lines;
    for (const auto& segment : segments) {
        if (const auto* link = std::get_if<UrlLinkSegment>(&segment))
            lines << QStringLiteral("link ") + link->text + QStringLiteral(" -> ") + link->url;
        else
            lines << QStringLiteral("plain ") + std::get<PlainLinkSegment>(segment).text;
    }
    return lines;
}

QString joined(const QList<LinkSegment>& segments)
{
    QString text;
    for (const auto& segment : segments)
        std::visit([&](const auto& piece) { text += piece.text; }, segment);
    return text;
}

// The link rules written the obvious way, as one backtracking pattern: fine
// for short texts, and the yardstick the linear scanner must agree with.
QList<LinkSegment> referenceSegments(const QString& text)
{
    static const QString allowed = QStringLiteral("[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]");
    static const QRegularExpression pattern(
        QStringLiteral("(?:https?:/{2}|www\\.)") + allowed + QStringLiteral("+|") +
            QStringLiteral("(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+"
                           "(?:com|net|org|cn|io|me|cc|tv|app|dev|xyz|top|vip|club|shop|site|"
                           "online|info|tech|live|fun|edu|gov|co|uk|us|hk|tw|jp|kr|sg|my|de|fr|"
                           "ru|au)(?![a-z0-9])(?:/") +
            allowed + QStringLiteral("*)?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression prefix(QStringLiteral("^(?:https?:/{2}|www\\.)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scheme(QStringLiteral("^https?:/{2}"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression glue(QStringLiteral("[A-Za-z0-9_@.-]"));
    const QString trailing = QStringLiteral(".!,;:?'\"、。，；：！？）》】…”’)]}");

    QList<LinkSegment> segments;
    qsizetype position = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const qsizetype start = match.capturedStart();
        QString link = match.captured();
        while (!link.isEmpty() && trailing.contains(link.back()))
            link.chop(1);
        const auto head = prefix.match(match.captured());
        if (head.hasMatch() && link.size() <= head.capturedLength())
            continue; // "www." or "http://" with nothing of its own after it
        if (!head.hasMatch() && start > 0 && glue.match(text.mid(start - 1, 1)).hasMatch())
            continue;
        if (start > position)
            segments.append(PlainLinkSegment{text.mid(position, start - position)});
        segments.append(UrlLinkSegment{
            link, scheme.match(link).hasMatch() ? link : QStringLiteral("http://") + link});
        position = start + link.size();
    }
    if (position < text.size())
        segments.append(PlainLinkSegment{text.mid(position)});
    return segments;
}

} // namespace

class TestLinkParser : public QObject {
    Q_OBJECT
private slots:
    void segments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty text") << QString() << QStringList();
        QTest::newRow("no link") << "hello there" << QStringList{"plain hello there"};
        QTest::newRow("sentence ending in a www address")
            << "Look at www.example.com."
            << QStringList{"plain Look at ", "link www.example.com -> http://www.example.com",
                           "plain ."};
        QTest::newRow("scheme link keeps its scheme and case")
            << "HTTPS://Example.COM/A?b=1"
            << QStringList{"link HTTPS://Example.COM/A?b=1 -> HTTPS://Example.COM/A?b=1"};
        QTest::newRow("upper-case www gets http")
            << "WWW.EXAMPLE.ORG" << QStringList{"link WWW.EXAMPLE.ORG -> http://WWW.EXAMPLE.ORG"};
        QTest::newRow("several links") << "a.com and https://b.org/x, c.net"
                                       << QStringList{"link a.com -> http://a.com", "plain  and ",
                                                      "link https://b.org/x -> https://b.org/x",
                                                      "plain , ", "link c.net -> http://c.net"};

        // Bare names.
        QTest::newRow("domain in an e-mail address")
            << "write to me@example.com now" << QStringList{"plain write to me@example.com now"};
        QTest::newRow("same domain after a blank")
            << "write to me@ example.com now"
            << QStringList{"plain write to me@ ", "link example.com -> http://example.com",
                           "plain  now"};
        QTest::newRow("last label only begins with a listed tld")
            << "see example.comx or example.community"
            << QStringList{"plain see example.comx or example.community"};
        QTest::newRow("listed tld then a path")
            << "see example.com/a/b?x=1#top ok"
            << QStringList{"plain see ",
                           "link example.com/a/b?x=1#top -> http://example.com/a/b?x=1#top",
                           "plain  ok"};
        QTest::newRow("unlisted tld") << "example.zz/path" << QStringList{"plain example.zz/path"};
        QTest::newRow("several labels and a public suffix")
            << "go sub.example.co.uk now"
            << QStringList{"plain go ", "link sub.example.co.uk -> http://sub.example.co.uk",
                           "plain  now"};
        QTest::newRow("longest ending that fits wins, then falls back to an earlier one")
            << "a.com.zz b.com.net"
            << QStringList{"link a.com -> http://a.com", "plain .zz ",
                           "link b.com.net -> http://b.com.net"};
        QTest::newRow("tld followed by a hyphen ends the name")
            << "a.com-x" << QStringList{"link a.com -> http://a.com", "plain -x"};
        QTest::newRow("glued to a word by underscore")
            << "foo_bar.com" << QStringList{"plain foo_bar.com"};
        QTest::newRow("glued by a dot or hyphen")
            << ".example.com -example.com" << QStringList{"plain .example.com -example.com"};
        QTest::newRow("label with inner hyphen")
            << "my-site.dev" << QStringList{"link my-site.dev -> http://my-site.dev"};
        QTest::newRow("label ending in a hyphen") << "a-.com" << QStringList{"plain a-.com"};
        QTest::newRow("numbers are no domain")
            << "192.168.0.1:8080 1.2.3" << QStringList{"plain 192.168.0.1:8080 1.2.3"};

        // Trailing punctuation and brackets.
        QTest::newRow("trailing ASCII punctuation")
            << "https://a.com/x?!...;"
            << QStringList{"link https://a.com/x -> https://a.com/x", "plain ?!...;"};
        QTest::newRow("closing bracket whose opening one is inside the link")
            << "(see https://en.example.org/wiki/Foo_(bar))"
            << QStringList{"plain (see ",
                           "link https://en.example.org/wiki/Foo_(bar -> "
                           "https://en.example.org/wiki/Foo_(bar",
                           "plain ))"};
        QTest::newRow("quote after a link")
            << "'https://a.com/x'"
            << QStringList{"plain '", "link https://a.com/x -> https://a.com/x", "plain '"};

        // Chinese text around links.
        QTest::newRow("chinese full stop")
            << "请访问https://a.com/x。谢谢"
            << QStringList{"plain 请访问", "link https://a.com/x -> https://a.com/x",
                           "plain 。谢谢"};
        QTest::newRow("chinese closing bracket")
            << "（见 www.example.cn）"
            << QStringList{"plain （见 ", "link www.example.cn -> http://www.example.cn",
                           "plain ）"};
        QTest::newRow("bare link between chinese words")
            << "我的网站是example.cn，欢迎来看"
            << QStringList{"plain 我的网站是", "link example.cn -> http://example.cn",
                           "plain ，欢迎来看"};
        QTest::newRow("chinese path ends the link")
            << "https://a.com/路径"
            << QStringList{"link https://a.com/ -> https://a.com/", "plain 路径"};

        // Starts with nothing after them.
        QTest::newRow("www and scheme with nothing of their own")
            << "www.. http://. https://?! www."
            << QStringList{"plain www.. http://. https://?! www."};
        QTest::newRow("scheme right after a word")
            << "xhttp://a.com" << QStringList{"plain x", "link http://a.com -> http://a.com"};
    }
    void segments()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const auto segments = parseLinkSegments(text);
        QCOMPARE(describe(segments), expected);
        QCOMPARE(joined(segments), text);
    }

    // The scanner against the plain backtracking pattern on many short texts
    // drawn from the characters that matter to it.
    void agreesWithBacktrackingPattern_data()
    {
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("domain characters") << QStringLiteral("ac.-om") << 1u;
        QTest::newRow("labels, tlds and glue") << QStringLiteral("a1.-comnetuk_@ /") << 2u;
        QTest::newRow("schemes and punctuation") << QStringLiteral("htps:/w.c)o!m?。") << 3u;
        QTest::newRow("mixed with chinese") << QStringLiteral("ww.hcomt:/p@的）、-_") << 4u;
    }
    void agreesWithBacktrackingPattern()
    {
        QFETCH(QString, alphabet);
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const QStringList words = {"www.", "http://", "https://", ".com", ".co.uk", ".cn"};
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int length = random.bounded(1, 28);
            while (text.size() < length) {
                if (random.bounded(5) == 0)
                    text += words[random.bounded(words.size())];
                else
                    text += alphabet[random.bounded(alphabet.size())];
            }
            const auto segments = parseLinkSegments(text);
            QVERIFY2(describe(segments) == describe(referenceSegments(text)), qPrintable(text));
            QCOMPARE(joined(segments), text);
        }
    }

    // Long adversarial texts still split correctly (their speed is measured
    // in the link benchmark).
    void longTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("links");
        QTest::newRow("a.a.a…") << QStringLiteral("a.").repeated(20000) << 0;
        QTest::newRow("a.a.a… then a tld")
            << QStringLiteral("a.").repeated(20000) + QStringLiteral("com") << 1;
        QTest::newRow("abab…") << QStringLiteral("ab").repeated(20000) << 0;
        QTest::newRow("a-a-a….com")
            << QStringLiteral("a-").repeated(20000) + QStringLiteral("a.com") << 1;
        QTest::newRow("www.www.…") << QStringLiteral("www.").repeated(10000) << 1;
        QTest::newRow("a.com.a.com…") << QStringLiteral("a.com.").repeated(7000) << 1;
        QTest::newRow("x.com x.com …") << QStringLiteral("x.com ").repeated(7000) << 7000;
    }
    void longTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, links);
        const auto segments = parseLinkSegments(text);
        QCOMPARE(joined(segments), text);
        QCOMPARE(std::count_if(segments.begin(), segments.end(),
                               [](const LinkSegment& s) {
                                   return std::holds_alternative<UrlLinkSegment>(s);
                               }),
                 qsizetype(links));
    }
};

QTEST_GUILESS_MAIN(TestLinkParser)
#include "tst_link_parser.moc"
