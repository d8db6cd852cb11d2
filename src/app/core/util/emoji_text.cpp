/*
 * Replaces tokens such as "[!1f600]" with the characters they name and reduces text to one-line
 * previews. nextToken() finds tokens by shape alone, emojiCharOf() decodes their code, and
 * parseEmojiSegments() splits a text into plain and emoji segments, which previewText() and
 * withEmojiChars() join again. previewText() first passes its input through richToSingleLine(),
 * typedPreviewText() does not; both finish with toSafeLine().
 */
#include "core/util/emoji_text.h"

#include "core/util/code_point.h"
#include "core/util/rich_text.h"

namespace tessaro {
namespace {

// ASCII only, like \w in a regular expression without Unicode properties.
bool isCodeChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
           u == u'_' || u == u'-';
}

struct Token {
    qsizetype start = -1; // index of "[!"
    qsizetype end = -1;   // index just past "]"
    QStringView code;
};

// The next token "[!" + one or more code characters + "]" at or after `from`.
// A code run cannot hold "[", so every character is looked at a bounded
// number of times: the scan is linear in the text.
std::optional<Token> nextToken(const QString& text, qsizetype from)
{
    const qsizetype n = text.size();
    qsizetype i = from;
    while (true) {
        const qsizetype open = text.indexOf(u"[!", i);
        if (open < 0)
            return std::nullopt;
        qsizetype j = open + 2;
        while (j < n && isCodeChar(text.at(j)))
            ++j;
        // Needs at least one code character and the closing bracket: "[!]" and an unclosed "[!31"
        // are not tokens.
        if (j > open + 2 && j < n && text.at(j) == u']')
            return Token{open, j + 1, QStringView(text).sliced(open + 2, j - open - 2)};
        // Resumes just past the failed bracket, so in "[![!31]" the inner token is still found.
        i = open + 1;
    }
}

} // namespace

std::optional<QString> emojiCharOf(QStringView code)
{
    QString out;
    // Empty parts are kept and fail to parse, so "31-" is refused as a whole, while "31-20e3"
    // gives two characters.
    for (const QStringView part : code.tokenize(u'-')) {
        const auto cp = parseCodePoint(part, 16);
        if (!cp)
            return std::nullopt;
        appendCodePoint(out, *cp);
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QList<EmojiSegment> parseEmojiSegments(const QString& text)
{
    QList<EmojiSegment> segments;
    qsizetype textStart = 0; // end of the previous valid token
    qsizetype from = 0;
    while (const auto token = nextToken(text, from)) {
        from = token->end;
        auto chars = emojiCharOf(token->code);
        // The scan moves on but textStart stays, so a token that does not decode remains in the
        // plain text: "a[!zz]b" comes back as one text segment.
        if (!chars)
            continue;
        // Adjacent tokens get no empty text segment between them.
        if (token->start > textStart)
            segments.append(TextEmojiSegment{text.sliced(textStart, token->start - textStart)});
        segments.append(EmojiCharSegment{std::move(*chars)});
        textStart = token->end;
    }
    if (textStart < text.size())
        segments.append(TextEmojiSegment{text.sliced(textStart)});
    return segments;
}

QString previewText(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString joined;
    for (const auto& segment : parseEmojiSegments(richToSingleLine(text))) {
        if (const auto* emoji = std::get_if<EmojiCharSegment>(&segment))
            joined += emoji->chars;
        else
            joined += std::get<TextEmojiSegment>(segment).text;
    }
    // Cleaning comes after decoding because a token can itself name a break or a direction
    // character: "[!a]" decodes to a line feed, which becomes a blank here.
    return toSafeLine(joined).trimmed();
}

QString withEmojiChars(const QString& text)
{
    QString joined;
    joined.reserve(text.size());
    for (const auto& segment : parseEmojiSegments(text)) {
        if (const auto* emoji = std::get_if<EmojiCharSegment>(&segment))
            joined += emoji->chars;
        else
            joined += std::get<TextEmojiSegment>(segment).text;
    }
    return joined;
}

QString typedPreviewText(const QString& text)
{
    return toSafeLine(withEmojiChars(text)).trimmed();
}

namespace {

bool changesDirection(char16_t u)
{
    // These are format characters, not controls, so the category test in toSafeLine() would let
    // them through.
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

} // namespace

QString toSafeLine(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        // Must precede the control test: tab and line feed are controls too, and dropping them
        // would join the words around them.
        if (c.isSpace() || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph) {
            blank = true;
            continue;
        }
        if (c.category() == QChar::Other_Control || changesDirection(c.unicode()))
            continue;
        // A run of blanks is written as one space before the next kept character, even when
        // dropped characters lie within it: "a \n\t b" becomes "a b".
        if (blank)
            out += u' ';
        blank = false;
        out += c;
    }
    // A trailing run leaves one space as well; the preview functions trim it.
    if (blank)
        out += u' ';
    return out;
}

} // namespace tessaro
