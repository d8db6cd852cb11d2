#include "core/util/rich_text.h"

#include "core/util/code_point.h"

#include <QStringView>
#include <array>
#include <optional>

// Hand-written scanners instead of regular expressions: every tag rule below
// either consumes what it looked at or stops the pass, so texts such as
// "<img " or "&#" repeated thousands of times stay linear.

namespace tessaro {
namespace {

bool isAsciiWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
           u == u'_';
}

bool isAsciiLetterOrDigit(QChar c)
{
    return isAsciiWordChar(c) && c != u'_';
}

bool isLatinLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Whether `word` stands at `pos`, in any case.
bool hasAt(QStringView text, qsizetype pos, QStringView word)
{
    return pos >= 0 && pos + word.size() <= text.size() &&
           text.sliced(pos, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

qsizetype skipBlanks(QStringView text, qsizetype pos)
{
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    return pos;
}

// What a rule makes of the "<" at some position.
struct TagStep {
    enum Kind {
        Keep,    // not a tag of this rule; the "<" stays
        Replace, // the tag up to `end` becomes `replacement`
        Stop,    // neither here nor anywhere later: the rest stays
    };
    Kind kind = Keep;
    qsizetype end = 0;
    QString replacement;
};

template <typename Rule> QString rewriteTags(const QString& text, Rule rule)
{
    const QStringView view(text);
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype at = text.indexOf(u'<');
    while (at >= 0) {
        TagStep step = rule(view, at);
        if (step.kind == TagStep::Stop)
            break;
        if (step.kind == TagStep::Keep) {
            at = text.indexOf(u'<', at + 1);
            continue;
        }
        out += view.sliced(copied, at - copied);
        out += step.replacement;
        copied = step.end;
        at = text.indexOf(u'<', step.end);
    }
    out += view.sliced(copied);
    return out;
}

// The quoted value of an emoji-name attribute inside an image tag's body, or
// empty. A value runs to the next quote of the same kind. A search for that
// quote either returns, finds an empty value right away, or fails, and after
// a failure no later attribute can use that quote: the body is scanned a
// bounded number of times.
QString emojiNameIn(QStringView body)
{
    static constexpr QStringView attribute = u"emoji-name";
    qsizetype from = 0;
    while (true) {
        const qsizetype found = body.indexOf(attribute, from, Qt::CaseInsensitive);
        if (found < 0)
            return {};
        from = found + 1;
        qsizetype pos = skipBlanks(body, found + attribute.size());
        if (pos >= body.size() || body.at(pos) != u'=')
            continue;
        pos = skipBlanks(body, pos + 1);
        if (pos >= body.size() || (body.at(pos) != u'"' && body.at(pos) != u'\''))
            continue;
        const qsizetype close = body.indexOf(body.at(pos), pos + 1);
        // An empty name would only make the malformed token "[!]".
        if (close > pos + 1)
            return body.sliced(pos + 1, close - pos - 1).toString();
    }
}

// "<img" + word boundary, up to the next ">": a token when it names an emoji,
// removed otherwise.
TagStep imageRule(QStringView text, qsizetype at)
{
    static constexpr QStringView img = u"<img";
    if (!hasAt(text, at, img))
        return {};
    const qsizetype bodyStart = at + img.size();
    if (bodyStart < text.size() && isAsciiWordChar(text.at(bodyStart)))
        return {};
    const qsizetype close = text.indexOf(u'>', bodyStart);
    if (close < 0)
        return {TagStep::Stop, 0, {}};
    const QString name = emojiNameIn(text.sliced(bodyStart, close - bodyStart));
    return {TagStep::Replace, close + 1,
            name.isEmpty() ? QString() : QStringLiteral("[!") + name + u']'};
}

// "<br>", "<br/>", "<br />" in any case become a line break.
TagStep lineBreakRule(QStringView text, qsizetype at)
{
    if (!hasAt(text, at + 1, u"br"))
        return {};
    qsizetype pos = skipBlanks(text, at + 3);
    if (pos < text.size() && text.at(pos) == u'/')
        pos = skipBlanks(text, pos + 1);
    if (pos < text.size() && text.at(pos) == u'>')
        return {TagStep::Replace, pos + 1, QStringLiteral("\n")};
    return {};
}

// The end of a block element's name (p, div, li, h1 to h6, tr) at `pos`, or -1.
qsizetype blockNameEnd(QStringView text, qsizetype pos)
{
    if (hasAt(text, pos, u"div"))
        return pos + 3;
    if (hasAt(text, pos, u"li") || hasAt(text, pos, u"tr"))
        return pos + 2;
    if (hasAt(text, pos, u"h") && pos + 1 < text.size() && text.at(pos + 1) >= u'1' &&
        text.at(pos + 1) <= u'6')
        return pos + 2;
    if (hasAt(text, pos, u"p"))
        return pos + 1;
    return -1;
}

// "</p>", "</ DIV >" and the like become a line break.
TagStep blockEndRule(QStringView text, qsizetype at)
{
    if (at + 1 >= text.size() || text.at(at + 1) != u'/')
        return {};
    const qsizetype nameEnd = blockNameEnd(text, skipBlanks(text, at + 2));
    if (nameEnd < 0)
        return {};
    const qsizetype pos = skipBlanks(text, nameEnd);
    if (pos < text.size() && text.at(pos) == u'>')
        return {TagStep::Replace, pos + 1, QStringLiteral("\n")};
    return {};
}

// "<p>", "<div class=...>" and the like are removed.
TagStep blockStartRule(QStringView text, qsizetype at)
{
    const qsizetype nameEnd = blockNameEnd(text, at + 1);
    if (nameEnd < 0 || nameEnd >= text.size())
        return {};
    const QChar next = text.at(nameEnd);
    if (!next.isSpace() && next != u'/' && next != u'>')
        return {};
    const qsizetype close = text.indexOf(u'>', nameEnd);
    if (close < 0)
        return {TagStep::Stop, 0, {}};
    return {TagStep::Replace, close + 1, QString()};
}

// Any other "<": up to the next ">", or to the end when none follows.
TagStep anyTagRule(QStringView text, qsizetype at)
{
    const qsizetype close = text.indexOf(u'>', at + 1);
    return {TagStep::Replace, close < 0 ? text.size() : close + 1, QString()};
}

// Runs of three or more line feeds become two.
QString limitBlankLines(const QString& text)
{
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (const QChar c : text) {
        run = c == u'\n' ? run + 1 : 0;
        if (run <= 2)
            out += c;
    }
    return out;
}

struct NamedEntity {
    QStringView name;
    char16_t character;
};

constexpr std::array<NamedEntity, 20> kNamedEntities = {{
    {u"nbsp", u' '},   {u"amp", u'&'},    {u"lt", u'<'},    {u"gt", u'>'},    {u"quot", u'"'},
    {u"apos", u'\''},  {u"ldquo", u'“'},  {u"rdquo", u'”'}, {u"lsquo", u'‘'}, {u"rsquo", u'’'},
    {u"hellip", u'…'}, {u"middot", u'·'}, {u"mdash", u'—'}, {u"ndash", u'–'}, {u"times", u'×'},
    {u"divide", u'÷'}, {u"copy", u'©'},   {u"reg", u'®'},   {u"trade", u'™'}, {u"deg", u'°'},
}};

std::optional<QChar> namedEntity(QStringView name)
{
    for (const auto& entity : kNamedEntities)
        if (name.size() == entity.name.size() &&
            name.compare(entity.name, Qt::CaseInsensitive) == 0)
            return QChar(entity.character);
    return std::nullopt;
}

} // namespace

QString decodeHtmlEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    const QStringView view(text);
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    qsizetype copied = 0;
    qsizetype at = text.indexOf(u'&');
    while (at >= 0) {
        // The body "#", "#x" or "#X" + hexadecimal digits, or a letter then
        // letters and digits; it cannot hold "&", so scans never overlap.
        qsizetype pos = at + 1;
        qsizetype end = -1;
        QString decoded;
        if (pos < n && text.at(pos) == u'#') {
            ++pos;
            int base = 10;
            if (pos < n && (text.at(pos) == u'x' || text.at(pos) == u'X')) {
                base = 16;
                ++pos;
            }
            qsizetype digitsEnd = pos;
            while (digitsEnd < n && isHexDigit(text.at(digitsEnd)))
                ++digitsEnd;
            if (digitsEnd > pos && digitsEnd < n && text.at(digitsEnd) == u';') {
                end = digitsEnd + 1;
                if (const auto cp = parseCodePoint(view.sliced(pos, digitsEnd - pos), base))
                    appendCodePoint(decoded, *cp);
            }
        } else if (pos < n && isLatinLetter(text.at(pos))) {
            qsizetype nameEnd = pos + 1;
            while (nameEnd < n && isAsciiLetterOrDigit(text.at(nameEnd)))
                ++nameEnd;
            if (nameEnd < n && text.at(nameEnd) == u';') {
                end = nameEnd + 1;
                if (const auto c = namedEntity(view.sliced(pos, nameEnd - pos)))
                    decoded = *c;
            }
        }
        if (end < 0) {
            at = text.indexOf(u'&', at + 1);
            continue;
        }
        if (!decoded.isEmpty()) {
            out += view.sliced(copied, at - copied);
            out += decoded;
            copied = end;
        }
        at = text.indexOf(u'&', end);
    }
    out += view.sliced(copied);
    return out;
}

QString richToPlainText(const QString& text)
{
    if (text.isEmpty())
        return {};
    if (!text.contains(u'<') && !text.contains(u'&'))
        return text;
    // Separate passes in this order: each one sees what the earlier ones left,
    // which matters for stray "<" characters.
    QString out = rewriteTags(text, imageRule);
    out = rewriteTags(out, lineBreakRule);
    out = rewriteTags(out, blockEndRule);
    out = rewriteTags(out, blockStartRule);
    out = rewriteTags(out, anyTagRule);
    out = decodeHtmlEntities(out);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return limitBlankLines(out).trimmed();
}

QString richToSingleLine(const QString& text)
{
    const QString plain = richToPlainText(text);
    QString out;
    out.reserve(plain.size());
    bool inBlank = false;
    for (const QChar c : plain) {
        if (c.isSpace()) {
            inBlank = true;
            continue;
        }
        if (inBlank && !out.isEmpty())
            out += u' ';
        inBlank = false;
        out += c;
    }
    return out;
}

} // namespace tessaro
