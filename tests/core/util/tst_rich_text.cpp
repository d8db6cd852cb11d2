/*
 * Pins down how message markup becomes text: richToPlainText keeps line breaks, richToSingleLine
 * folds everything into one line, and decodeHtmlEntities handles only the entities. The order of
 * the steps is part of the contract. Block ends and br become line breaks before leftover tags are
 * removed, and entities are decoded after that, so decoded markup is not taken for tags. Large
 * repeated inputs check that odd markup still gives an exact result. Each table feeds the slot
 * that has its name without _data.
 */
#include "core/util/rich_text.h"

#include <QTest>

using namespace tessaro;

class TestRichText : public QObject {
    Q_OBJECT
private slots:
    void richToPlainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");

        QTest::newRow("empty") << ""
                               << "";
        // With neither < nor & the text is returned character by character: no trimming, no change
        // of line ends, no folding of blank lines.
        QTest::newRow("untouched without < or &") << "  plain\r\ntext\r  \n\n\n\n"
                                                  << "  plain\r\ntext\r  \n\n\n\n";
        // One & is enough to send the text through all steps, so its ends are trimmed and both
        // \r\n and a lone \r become \n.
        QTest::newRow("trimmed and normalised with &") << "  a &amp; b\r\nc\rd  "
                                                       << "a & b\nc\nd";

        // Images.
        QTest::newRow("emoji image, double quotes") << "a<img src=\"e.png\" emoji-name=\"1f600\">b"
                                                    << "a[!1f600]b";
        QTest::newRow("emoji image, single quotes and capitals") << "<IMG EMOJI-NAME = '1f600' />"
                                                                 << "[!1f600]";
        QTest::newRow("blanks and line breaks around =") << "<img\nemoji-name\t=\n\"1f601\">"
                                                         << "[!1f601]";
        QTest::newRow("image without emoji-name gone") << "a<img src=\"x.png\">b"
                                                       << "ab";
        // Only quoted values count. The tag is still removed, so nothing of the image is left.
        QTest::newRow("unquoted emoji-name gone") << "a<img emoji-name=1f600>b"
                                                  << "ab";
        QTest::newRow("empty emoji-name gone") << "a<img emoji-name=''>b"
                                               << "ab";
        // The double quote opened at x never closes, so that attribute yields no value and the
        // search goes on to the next emoji-name in the same tag.
        QTest::newRow("unterminated first attribute, later one counts")
            << "<img emoji-name=\"x emoji-name='1f600'>"
            << "[!1f600]";
        // The element name has to end after img; a longer name is handled like other unknown tags
        // and dropped without a token.
        QTest::newRow("not an img element") << "a<imgx emoji-name='1f600'>b"
                                            << "ab";
        QTest::newRow("unclosed image eats the rest") << "a<img emoji-name='1f600' b"
                                                      << "a";
        QTest::newRow("two images") << "<img emoji-name='1f600'><img emoji-name=\"1f601\">"
                                    << "[!1f600][!1f601]";

        // Line breaks and blocks.
        QTest::newRow("br forms") << "a<br>b<BR/>c<br />d<Br\t/ >e"
                                  << "a\nb\nc\nd\ne";
        // A br counts as a line break only with blanks or a slash before the >. With attributes it
        // falls to the general tag removal, which adds no break.
        QTest::newRow("br with attributes only removed") << "a<br class=\"x\">b"
                                                         << "ab";
        QTest::newRow("block ends") << "<p>a</p><div>b</DIV ><li>c</ li><H3>d</h3><tr>e</TR>f"
                                    << "a\nb\nc\nd\ne\nf";
        QTest::newRow("h7 is not a block") << "a</h7>b"
                                           << "ab";
        QTest::newRow("pre is not p") << "a<pre>b</pre>c"
                                      << "abc";
        QTest::newRow("opening tags with attributes")
            << "<div class=\"m\" id='1'>a</div><p style=\"x\">b"
            << "a\nb";
        // </p> and </div> each add a line break, giving two in a row. That is the most that is
        // kept; runs of three or more are cut down to two.
        QTest::newRow("nested") << "<div><p><b>bold <i>it</i></b></p></div>tail"
                                << "bold it\n\ntail";
        // </p> is replaced first, leaving "a <b c", a line break and "d". The tag <b c now has no
        // > and takes the rest with it. Removing tags first would give "a d" instead.
        QTest::newRow("unclosed inner tag") << "<p>a <b c</p>d"
                                            << "a";
        QTest::newRow("closing tag without >") << "a</p"
                                               << "a";

        // Stray "<".
        QTest::newRow("lone < to end") << "a < b"
                                       << "a";
        // "< b >" is removed like a tag, but the blanks on both sides stay, hence two of them in
        // the middle.
        QTest::newRow("lone < to >") << "a < b > c"
                                     << "a  c";
        // <p> goes first, leaving "x < y z", where the stray < has no > and drops the rest. In the
        // other order "< y <p>" would count as one tag and z would survive.
        QTest::newRow("opening block removed before stray <") << "x < y <p>z"
                                                              << "x";
        QTest::newRow("br found before stray <") << "x < y<br>z"
                                                 << "x";

        // Entities run after tags: decoded markup stays text.
        QTest::newRow("escaped markup stays") << "&lt;b&gt;bold&lt;/b&gt;"
                                              << "<b>bold</b>";
        QTest::newRow("capital AMP") << "&AMP; &Amp; &amp;"
                                     << "& & &";
        // A reference to character zero is left as written, so no NUL gets into the text.
        QTest::newRow("numeric zero stays") << "a&#0;b"
                                            << "a&#0;b";

        // Blank lines.
        QTest::newRow("five blank lines become one") << "<p>a</p>\n\n\n\n\n<p>b</p>"
                                                     << "a\n\nb";
        // The br at the end puts a < in the text, without which it would be returned untouched;
        // its own line break is trimmed away again. The four \r\n become four \n and then two.
        QTest::newRow("CR line ends count") << "a\r\n\r\n\r\n\r\nb<br>"
                                            << "a\n\nb";
        // The &amp; has the same purpose here: it makes the text go through the line end step.
        QTest::newRow("CR only") << "a\r\r\rb&amp;"
                                 << "a\n\nb&";

        // Adversarial inputs finish with the right result.
        QTest::newRow("img repeated") << QStringLiteral("<img ").repeated(10000) << "";
        QTest::newRow("img repeated after text")
            << "x" + QStringLiteral("<img ").repeated(10000) << "x";
        // The first < runs to the only >, so all 10000 openings are one tag without an emoji name.
        QTest::newRow("img repeated then >") << QStringLiteral("<img ").repeated(10000) + ">y"
                                             << "y";
        QTest::newRow("empty attributes repeated")
            << "<img " + QStringLiteral("emoji-name=''").repeated(10000) + ">y"
            << "y";
        // The first quote is closed by the second, which belongs to the next attribute. The value
        // between them is emoji-name=, and that becomes the token.
        QTest::newRow("unterminated attributes repeated")
            << "<img " + QStringLiteral("emoji-name=\"").repeated(10000) + ">y"
            << "[!emoji-name=]y";
        QTest::newRow("p repeated") << QStringLiteral("<p ").repeated(10000) << "";
        QTest::newRow("closing repeated") << QStringLiteral("</ ").repeated(10000) << "";
        QTest::newRow("br repeated") << QStringLiteral("<br ").repeated(10000) << "";
        QTest::newRow("< repeated") << QStringLiteral("<").repeated(10000) + "a"
                                    << "";
        // No ; ever ends a reference, so each & is copied as it is and the output equals the
        // input.
        QTest::newRow("& repeated")
            << QStringLiteral("&#&").repeated(10000) << QStringLiteral("&#&").repeated(10000);
    }

    void richToPlainText()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        // The qualifier is needed: inside the class the plain name finds this slot, which takes no
        // arguments, and hides the free function.
        QCOMPARE(tessaro::richToPlainText(text), plain);
    }

    void decodeHtmlEntities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");

        QTest::newRow("no & untouched") << "  a\r\n  "
                                        << "  a\r\n  ";
        QTest::newRow("basic") << "&amp;&lt;&gt;&quot;&apos;"
                               << "&<>\"'";
        // Gives U+0020, not U+00A0, so later trimming and folding treat it like an ordinary blank.
        QTest::newRow("nbsp is a plain blank") << "a&nbsp;b"
                                               << "a b";
        QTest::newRow("typographic") << "&ldquo;&rdquo;&lsquo;&rsquo;&hellip;&middot;&mdash;&ndash;"
                                     << "“”‘’…·—–";
        QTest::newRow("signs") << "&times;&divide;&copy;&reg;&trade;&deg;"
                               << "×÷©®™°";
        QTest::newRow("any case") << "&AMP;&Lt;&NBSP;&HeLLiP;"
                                  << "&< …";
        // Names match as a whole: amp1 is not amp followed by 1. An unknown name stays as written,
        // with its & and ;.
        QTest::newRow("unknown name") << "&eacute;&amp1;"
                                      << "&eacute;&amp1;";
        // The semicolon is required, unlike in browsers, which accept some old names without it.
        QTest::newRow("no semicolon") << "&amp &lt"
                                      << "&amp &lt";
        QTest::newRow("name starts with a digit") << "&1amp;"
                                                  << "&1amp;";
        // Output is not scanned again: &amp; gives &, and the lt; behind it stays text. A second
        // pass would turn this into <.
        QTest::newRow("decoded once") << "&amp;lt;"
                                      << "&lt;";
        // The first & starts no valid entity, so it is copied alone and the scan goes on at the
        // second one.
        QTest::newRow("double ampersand") << "&&amp;"
                                          << "&&";

        QTest::newRow("decimal") << "&#65;&#00066;"
                                 << "AB";
        // Both x and X mark hex, and digits may be in either case. U+1F600 lies above U+FFFF, so
        // it takes two UTF-16 units in a QString.
        QTest::newRow("hex") << "&#x41;&#X42;&#x1F600;&#x1f601;"
                             << "AB😀😁";
        // 0x10FFFF = 1114111 is the last code point of Unicode and is still decoded; one more is
        // turned down further below.
        QTest::newRow("highest scalar")
            << "&#x10FFFF;&#1114111;" << QString::fromUcs4(U"\U0010FFFF\U0010FFFF", 2);
        QTest::newRow("zero") << "&#0;&#x0;&#x0000;"
                              << "&#0;&#x0;&#x0000;";
        // U+D800 to U+DFFF are halves of UTF-16 pairs and no characters by themselves. 0xD800 =
        // 55296, so both notations need the same check.
        QTest::newRow("surrogate hex") << "&#xD800;"
                                       << "&#xD800;";
        QTest::newRow("surrogate decimal") << "&#55296;"
                                           << "&#55296;";
        QTest::newRow("surrogate high end") << "&#xdfff;&#57343;"
                                            << "&#xdfff;&#57343;";
        QTest::newRow("above range") << "&#x110000;&#1114112;"
                                     << "&#x110000;&#1114112;";
        QTest::newRow("overlong decimal") << "&#99999999999999999999;"
                                          << "&#99999999999999999999;";
        // 2^64 + 65 and 2^64 + 0x41 wrap to "A" in 64 bits.
        QTest::newRow("decimal wraps 64 bits") << "&#18446744073709551681;"
                                               << "&#18446744073709551681;";
        QTest::newRow("hex wraps 64 bits") << "&#x10000000000000041;"
                                           << "&#x10000000000000041;";
        // 2^32 + 0x41: a 32-bit sum would drop the high part and wrongly give "A".
        QTest::newRow("hex wraps 32 bits") << "&#x100000041;"
                                           << "&#x100000041;";
        // Digits followed by letters void the whole reference; it must not be read as 12.
        QTest::newRow("decimal with letters") << "&#12ab;"
                                              << "&#12ab;";
        // Empty numbers and signs are turned down too, although common number parsers would accept
        // -5.
        QTest::newRow("no digits") << "&#;&#x;&#-5;"
                                   << "&#;&#x;&#-5;";
        // A reference that fails is copied unchanged and does not stop the scan, so the valid ones
        // around it are still decoded.
        QTest::newRow("invalid between valid") << "&#65;&#xD800;&#66;&#0;&amp;"
                                               << "A&#xD800;B&#0;&";
        // These are digits in Unicode, and QChar::isDigit accepts them, but a reference allows
        // only ASCII digits.
        QTest::newRow("fullwidth digits") << "&#６５;"
                                          << "&#６５;";
        // The valid entity comes after 10000 failed starts and must still be found.
        QTest::newRow("& repeated") << QStringLiteral("&#").repeated(10000) + "&amp;"
                                    << QStringLiteral("&#").repeated(10000) + "&";
        QTest::newRow("long name") << "&" + QStringLiteral("a").repeated(10000) + ";"
                                   << "&" + QStringLiteral("a").repeated(10000) + ";";
    }

    void decodeHtmlEntities()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(tessaro::decodeHtmlEntities(text), decoded);
    }

    void richToSingleLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");

        QTest::newRow("empty") << ""
                               << "";
        // </p> and the two line breaks after it, all whitespace by then, fold into a single blank.
        QTest::newRow("paragraphs") << "<p>a</p>\n\n<p>b</p>"
                                    << "a b";
        // Holds neither < nor &, yet it is folded and trimmed, while richToPlainText would return
        // such a text untouched.
        QTest::newRow("plain text collapsed too") << "  a \t b\r\n\r\n c  "
                                                  << "a b c";
        // Works because &nbsp; decodes to an ordinary blank, which folds together with the breaks
        // before it.
        QTest::newRow("breaks and nbsp") << "a<br><br>&nbsp;&nbsp;b"
                                         << "a b";
        QTest::newRow("emoji image kept as token") << "hi <img emoji-name='1f600'>"
                                                   << "hi [!1f600]";
    }

    void richToSingleLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(tessaro::richToSingleLine(text), line);
    }
};

QTEST_GUILESS_MAIN(TestRichText)
#include "tst_rich_text.moc"
