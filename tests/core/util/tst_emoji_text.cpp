/*
 * Exercises three text functions: emojiCharOf turns hyphen-separated hexadecimal code points into
 * characters, parseEmojiSegments splits text at [!code] tokens, and previewText reduces a message
 * to one line for display. Each has a table of inputs and expected results. Segment lists are
 * flattened by describe into a single string, so one comparison covers the kind, order and content
 * of the pieces. The tables also fix what happens to malformed codes: emojiCharOf returns no
 * value, and the other two leave the token in the text as typed.
 */
#include "core/util/emoji_text.h"

#include <QTest>

using namespace tessaro;

namespace {

// Segments as one readable line: text pieces as T(...), emoji as E(...).
QString describe(const QList<EmojiSegment>& segments)
{
    QStringList parts;
    for (const auto& segment : segments) {
        // get_if gives null when the variant holds something else, and the else branch then
        // assumes text. Another alternative added to EmojiSegment would make std::get throw there.
        if (const auto* emoji = std::get_if<EmojiCharSegment>(&segment))
            parts << QStringLiteral("E(%1)").arg(emoji->chars);
        else
            parts << QStringLiteral("T(%1)").arg(std::get<TextEmojiSegment>(segment).text);
    }
    // An empty list joins to an empty string, so the "empty" row would also catch a stray empty
    // text piece, which would print as T().
    return parts.join(u' ');
}

const QString kFace = QStringLiteral("😀");             // U+1F600
const QString kGrin = QStringLiteral("😁");             // U+1F601
const QString kCouple = QStringLiteral("👨‍👩"); // U+1F468 U+200D U+1F469

} // namespace

class TestEmojiText : public QObject {
    Q_OBJECT
private slots:
    void emojiCharOf_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("chars");

        QTest::newRow("lower case") << "1f600" << true << kFace;
        QTest::newRow("upper case") << "1F600" << true << kFace;
        QTest::newRow("leading zeros") << "0001f600" << true << kFace;
        QTest::newRow("sequence") << "1f468-200d-1f469" << true << kCouple;
        QTest::newRow("basic plane") << "263a" << true << QStringLiteral("☺");
        // U+10FFFF is the last Unicode code point. The 1 counts code points, although the
        // resulting QString holds two UTF-16 units.
        QTest::newRow("highest scalar") << "10ffff" << true << QString::fromUcs4(U"\U0010FFFF", 1);
        // D7FF and E000 are the direct neighbours of the surrogate range D800 to DFFF. Together
        // with the refused d800 and DFFF below they pin both of its edges.
        QTest::newRow("below surrogates") << "d7ff" << true << QString(QChar(0xD7FF));
        QTest::newRow("above surrogates") << "e000" << true << QString(QChar(0xE000));

        QTest::newRow("letter beyond f") << "1g600" << false << QString();
        QTest::newRow("zero") << "0" << false << QString();
        // One bad part refuses the whole sequence; the valid 1f600 before it is not returned on
        // its own.
        QTest::newRow("zero in sequence") << "1f600-0" << false << QString();
        QTest::newRow("surrogate low end") << "d800" << false << QString();
        QTest::newRow("surrogate high end") << "DFFF" << false << QString();
        QTest::newRow("surrogate in sequence") << "1f600-dc00" << false << QString();
        QTest::newRow("above range") << "110000" << false << QString();
        // Fourteen hex digits still fit into 64 bits, so nothing wraps here: the value itself lies
        // far above 10ffff.
        QTest::newRow("overlong") << "1F600000000000" << false << QString();
        // 2^80 + 0x1F600 wraps to 0x1F600 in 64 bits.
        QTest::newRow("wraps 64 bits") << "1000000000000000001f600" << false << QString();
        // This is 2^32 + 0x1F600, which a 32-bit accumulator would reduce to the valid 0x1F600.
        QTest::newRow("wraps 32 bits") << "10001f600" << false << QString();
        QTest::newRow("empty") << "" << false << QString();
        QTest::newRow("empty part between") << "1f600--1f601" << false << QString();
        QTest::newRow("trailing hyphen") << "1f600-" << false << QString();
        QTest::newRow("leading hyphen") << "-1f600" << false << QString();
        QTest::newRow("underscore") << "1f_600" << false << QString();
        QTest::newRow("sign") << "+1f600" << false << QString();
    }

    void emojiCharOf()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QFETCH(QString, chars);
        // The test method has the same name and hides the free function, so the namespace must be
        // written out.
        const auto result = tessaro::emojiCharOf(code);
        QCOMPARE(result.has_value(), valid);
        // Dereferencing an empty optional is undefined, so the characters are compared only in
        // rows that expect a value. A mismatch in has_value has already left the method.
        if (valid)
            QCOMPARE(*result, chars);
    }

    void parseEmojiSegments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("segments");

        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("plain") << "hello"
                               << "T(hello)";
        QTest::newRow("only a token") << "[!1f600]"
                                      << "E(" + kFace + ")";
        QTest::newRow("text around") << "a [!1f600] b"
                                     << "T(a ) E(" + kFace + ") T( b)";
        QTest::newRow("two in a row") << "[!1f600][!1F601]"
                                      << "E(" + kFace + ") E(" + kGrin + ")";
        QTest::newRow("sequence") << "x[!1f468-200d-1f469]"
                                  << "T(x) E(" + kCouple + ")";
        QTest::newRow("invalid between valid") << "[!1f600][!g][!1f601]"
                                               << "E(" + kFace + ") T([!g]) E(" + kGrin + ")";
        // Refused tokens form no pieces of their own but merge with the text beside them, so
        // a[!0]b is a single piece that ends at the next valid token.
        QTest::newRow("invalid kinds kept verbatim")
            << "a[!0]b[!1f600]c[!d800]d[!1F600000000000]e"
            << "T(a[!0]b) E(" + kFace + ") T(c[!d800]d[!1F600000000000]e)";
        QTest::newRow("invalid joins the text before a valid token")
            << "[!zz] [!1f600]"
            << "T([!zz] ) E(" + kFace + ")";
        // The first opener cannot be completed, because the characters up to the closing bracket
        // are "[!1f600" and no code. The parser has to go on and find the token that starts two
        // characters later.
        QTest::newRow("opener before a token") << "[![!1f600]"
                                               << "T([!) E(" + kFace + ")";
        QTest::newRow("unclosed") << "[!1f600"
                                  << "T([!1f600)";
        QTest::newRow("empty code") << "[!]"
                                    << "T([!])";
        QTest::newRow("blank in code") << "[!1f600 ]"
                                       << "T([!1f600 ])";
        // The first digit is a full-width 1. QChar::isDigit accepts such digits, so a check built
        // on it would let this code through.
        QTest::newRow("non-ASCII code") << "[!１f600]"
                                        << "T([!１f600])";
        QTest::newRow("extra bracket") << "[!1f600]]"
                                       << "E(" + kFace + ") T(])";
        QTest::newRow("emoji characters stay text") << kFace + "[!1f601]"
                                                    << "T(" + kFace + ") E(" + kGrin + ")";
        // The 10000 openers must come out as one text piece of 20000 characters. A parser that
        // scans far ahead again for each opener would become quadratic here.
        QTest::newRow("many openers")
            << QStringLiteral("[!").repeated(10000) + "[!1f600]"
            << "T(" + QStringLiteral("[!").repeated(10000) + ") E(" + kFace + ")";
        // There is no closing bracket in these 70000 characters, so a search for one from each
        // opener would run to the end every time.
        QTest::newRow("many unclosed codes")
            << QStringLiteral("[!1f600").repeated(10000)
            << "T(" + QStringLiteral("[!1f600").repeated(10000) + ")";
    }

    void parseEmojiSegments()
    {
        QFETCH(QString, text);
        QFETCH(QString, segments);
        QCOMPARE(describe(tessaro::parseEmojiSegments(text)), segments);
    }

    void previewText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");

        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("token trimmed") << "  hi [!1f600]  "
                                       << "hi " + kFace;
        // A run of line breaks, whether \r\n or \n\n, becomes one blank.
        QTest::newRow("lines joined") << "line1\r\nline2\n\n[!1f600]"
                                      << "line1 line2 " + kFace;
        QTest::newRow("invalid token kept") << "a [!zz] b [!1f601]"
                                            << "a [!zz] b " + kGrin;
        // The paragraph boundary turns into a blank, and the bare code in emoji-name is expanded
        // like a bracketed token.
        QTest::newRow("rich text with emoji image")
            << "<p>Hi</p><p><img class=\"e\" emoji-name=\"1f600\"></p>"
            << "Hi " + kFace;
        QTest::newRow("image only") << "<img src=\"a.png\">  "
                                    << "";
        // "&amp;lt;" is decoded to "&lt;" and no further; a second pass would give "<". The
        // decoded "<b>" stays as text, so tags have to be removed before entities are decoded.
        QTest::newRow("entities decoded once") << "&lt;b&gt; &amp;lt;"
                                               << "<b> &lt;";
        QTest::newRow("entity then token") << "[!1f600]&amp;[!1f601]" << kFace + "&" + kGrin;
        // The numeric entities are the square brackets, so the token exists only after decoding.
        QTest::newRow("entities decoded before tokens") << "&#91;!1f600&#93;" << kFace;
        // Tokens may name any character: after they are expanded the preview
        // is still one line that reads in its own order.
        QTest::newRow("line-breaking tokens")
            << "a[!a]b[!d]c[!2028]d[!85]e[!9]f" << "a b c d e f";
        // Unlike the line breaks above, these characters vanish without leaving a blank: escape,
        // delete, a right-to-left override, a right-to-left isolate and a right-to-left mark.
        QTest::newRow("escape, delete and direction tokens")
            << "x[!1b][!7f]y[!202e]z[!2067]w[!200f]v[!1f600]" << "xyzwv" + kFace;
        // QStringLiteral takes its length from the literal, so the text does not stop at the
        // embedded null character and the final t is part of the input.
        QTest::newRow("typed controls and overrides")
            << QStringLiteral("p\u202Eq\u001Br\u2066s\u0000t") << "pqrst";
        // The tokens become blanks only when expanded, so trimming has to come after the
        // expansion.
        QTest::newRow("blank tokens at the ends") << "[!a] hi [!d]" << "hi";
    }

    void previewText()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QCOMPARE(tessaro::previewText(text), preview);
    }
};

QTEST_GUILESS_MAIN(TestEmojiText)
#include "tst_emoji_text.moc"
