/*
 * Takes apart what an HTTP client sent: header parameters, multipart bodies and lookups on a
 * recorded request. parseMultipart() gets the boundary through headerParameter(), then walks the
 * body from delimiter to delimiter, handing header blocks to parsePartHeaders(). A body it cannot
 * follow gives nothing rather than a partial list. Header and parameter names compare without
 * regard to case, part names exactly.
 */
#include "recorded_request.h"

#include <algorithm>

namespace tessaro::test {

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Splits "a; b=\"c;d\"; e" on the semicolons that lie outside quotes.
QList<QByteArrayView> splitParameters(QByteArrayView value)
{
    QList<QByteArrayView> pieces;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash inside quotes shields the next character, so an escaped quote does not end
        // the quoted run and a semicolon after it stays in the piece.
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            pieces.append(value.sliced(start, i - start).trimmed());
            start = i + 1;
        }
    }
    pieces.append(value.sliced(start).trimmed());
    return pieces;
}

QByteArray unquote(QByteArrayView value)
{
    // The length check keeps a lone quote, which both starts and ends with one, from asking for a
    // slice of length -1.
    if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"'))
        return value.toByteArray();
    QByteArray out;
    const QByteArrayView inner = value.sliced(1, value.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size())
            ++i;
        out.append(inner[i]);
    }
    return out;
}

std::optional<RawHeaders> parsePartHeaders(QByteArrayView block)
{
    RawHeaders headers;
    qsizetype start = 0;
    while (start < block.size()) {
        qsizetype end = block.indexOf(QByteArrayView(crlf), start);
        if (end < 0)
            end = block.size();
        const QByteArrayView line = block.sliced(start, end - start);
        start = end + crlf.size();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Rejects a line without a colon as well as one with an empty name; a single such line
        // fails the whole body in parseMultipart().
        if (colon <= 0)
            return std::nullopt;
        headers.append({line.first(colon).trimmed().toByteArray(),
                        line.sliced(colon + 1).trimmed().toByteArray()});
    }
    return headers;
}

QByteArray firstHeader(const RawHeaders& headers, QByteArrayView name)
{
    for (const auto& [key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    return {};
}

// A delimiter counts only where the line ends after it or the closing "--"
// follows; "--boundaryX" inside a part's content is content.
qsizetype nextDelimiter(const QByteArray& body, const QByteArray& delimiter, qsizetype from)
{
    for (qsizetype at = body.indexOf(delimiter, from); at >= 0;
         at = body.indexOf(delimiter, at + 1)) {
        // mid() clips at the end of the body, so a delimiter with nothing after it does not match.
        const QByteArray after = body.mid(at + delimiter.size(), 2);
        if (after == crlf || after == "--")
            return at;
    }
    return -1;
}

} // namespace

std::optional<QByteArray> headerParameter(QByteArrayView headerValue, QByteArrayView parameter)
{
    const QList<QByteArrayView> pieces = splitParameters(headerValue);
    // The first piece is the value itself ("form-data", "multipart/form-data").
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        // Splitting at the first equals sign leaves later ones in the value: "boundary=a=b" gives
        // "a=b".
        const qsizetype eq = pieces[i].indexOf('=');
        if (eq <= 0)
            continue;
        if (sameName(pieces[i].first(eq).trimmed(), parameter))
            return unquote(pieces[i].sliced(eq + 1).trimmed());
    }
    return std::nullopt;
}

std::optional<QList<MultipartPart>> parseMultipart(QByteArrayView contentType,
                                                   const QByteArray& body)
{
    const auto boundary = headerParameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + *boundary;
    // The line break before a delimiter belongs to the delimiter, so it is cut from the part's
    // bytes.
    const QByteArray innerDelimiter = crlf + delimiter;

    // The body may start with a preamble; the first delimiter then follows a line break.
    qsizetype pos = body.startsWith(delimiter) ? 0 : nextDelimiter(body, innerDelimiter, 0);
    if (pos < 0)
        return std::nullopt;
    if (pos > 0)
        pos += crlf.size();

    QList<MultipartPart> parts;
    // With boundary "b" and the body "--b\r\n\r\nhi\r\n--b--", pos goes 0, 3, 5. The blank line
    // there means no headers, so the content starts at 7; the next delimiter's line break is found
    // at 9 and the bytes are "hi". pos then goes to 11 and 14, where the closing dashes end the
    // walk with one part.
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return parts;
        if (body.mid(pos, 2) != crlf)
            return std::nullopt;
        pos += crlf.size();

        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        // A part without headers starts with the blank line at once.
        const bool noHeaders = body.mid(pos, 2) == crlf;
        if (!noHeaders && headerEnd < 0)
            return std::nullopt;
        // headerEnd is ignored for a part without headers, since it may be a blank line inside the
        // content.
        const qsizetype contentStart = noHeaders ? pos + 2 : headerEnd + 4;
        const qsizetype next = nextDelimiter(body, innerDelimiter, contentStart);
        if (next < 0)
            return std::nullopt;

        auto headers = noHeaders
                           ? RawHeaders{}
                           : parsePartHeaders(QByteArrayView(body).sliced(pos, headerEnd - pos));
        if (!headers)
            return std::nullopt;
        MultipartPart part;
        const QByteArray disposition = firstHeader(*headers, "Content-Disposition");
        part.name = QString::fromUtf8(headerParameter(disposition, "name").value_or(QByteArray()));
        // An empty filename still sets fileName; a missing parameter leaves it unset.
        if (const auto fileName = headerParameter(disposition, "filename"))
            part.fileName = QString::fromUtf8(*fileName);
        part.contentType = firstHeader(*headers, "Content-Type");
        // Moved after the lookups above, which still read the headers.
        part.headers = std::move(*headers);
        part.bytes = body.mid(contentStart, next - contentStart);
        parts.append(std::move(part));
        pos = next + crlf.size();
    }
}

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    return firstHeader(headers, name);
}

// Tells a header sent with an empty value from a missing one, which header() cannot.
bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [name](const auto& entry) { return sameName(entry.first, name); });
}

bool RecordedRequest::asksForChinese() const
{
    const QByteArray first = header("accept-language").split(',').first().trimmed().toLower();
    // "zh-CN,zh;q=0.9" is cut down to "zh-cn" and matches; "en,zh" is cut down to "en" and does
    // not, nor does "zho".
    return first == "zh" || first.startsWith("zh-") || first.startsWith("zh;");
}

// The pointer leads into parts, so it holds until that list changes or the request is destroyed.
const MultipartPart* RecordedRequest::part(QStringView name) const
{
    for (const MultipartPart& candidate : parts) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

} // namespace tessaro::test
