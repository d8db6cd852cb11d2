#include "core/util/redact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <array>
#include <vector>

namespace tessaro {
namespace {

constexpr std::array<QStringView, 11> kSecretKeys = {
    u"authToken", u"token",      u"realToken",         u"loginToken",
    u"password",  u"originalPassword", u"repass",      u"Authorization",
    u"credential", u"x-api-key", u"speechToTextToken",
};

// Cheap substrings that every secret-bearing text contains; lines without
// any of them (nearly all) skip the expressions below.
constexpr std::array<QStringView, 8> kHints = {
    u"token", u"password", u"repass", u"authorization",
    u"credential", u"x-api-key", u"bearer", u"turn",
};

bool isTurnUrl(const QJsonValue& v)
{
    auto check = [](const QString& s) {
        return s.startsWith(u"turn:", Qt::CaseInsensitive) ||
               s.startsWith(u"turns:", Qt::CaseInsensitive);
    };
    if (v.isString())
        return check(v.toString());
    if (v.isArray()) {
        for (const auto& item : v.toArray())
            if (item.isString() && check(item.toString()))
                return true;
    }
    return false;
}

bool isTurnEntry(const QJsonObject& o)
{
    return isTurnUrl(o.value(u"urls")) || isTurnUrl(o.value(u"url"));
}

bool mayHoldSecret(const QString& text, RedactOptions options)
{
    for (auto hint : kHints)
        if (text.contains(hint, Qt::CaseInsensitive))
            return true;
    return options.maskCode && text.contains(u"code", Qt::CaseInsensitive);
}

// Masks secrets in free text with one forward pass per form and no pattern
// engine: every step looks at a bounded neighbourhood or moves forward, so a
// value of any length, an escaped quote or a stray quote earlier on the line
// can neither make the masking give up nor hide a later secret. Each form marks
// the characters it would hide; runs of marked characters become "***".
class SecretScanner {
public:
    SecretScanner(const QString& text, RedactOptions options)
        : m_text(text), m_masked(size_t(text.size()), false), m_options(options)
    {
        m_turn = text.contains(u"turn", Qt::CaseInsensitive);
    }

    QString run()
    {
        const qsizetype n = m_text.size();
        for (qsizetype i = 0; i < n; ++i) {
            // Each form answers where the value it masked ends (or -1). The
            // scan goes on from there: whatever lies inside is hidden anyway,
            // and no stretch of text is read twice (a line of many open
            // values stays linear). The character at that end is looked at
            // again: it may be the quote that opens the next key.
            qsizetype maskedTo = -1;
            if (m_text.at(i) == u'"')
                maskedTo = jsonPairAt(i + 1);
            if (maskedTo < 0 && (i == 0 || isQueryBoundary(m_text.at(i - 1))))
                maskedTo = queryPairAt(i);
            if (maskedTo < 0 && (i == 0 || isHeaderBoundary(m_text.at(i - 1))))
                maskedTo = headerLineAt(i);
            if (maskedTo > i + 1)
                i = maskedTo - 1;
        }
        maskBearers();
        return masked();
    }

private:
    static bool isKeyChar(QChar c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'_' || c == u'-';
    }
    static bool isQueryBoundary(QChar c)
    {
        return c == u'?' || c == u'&' || c == u';' || c == u',' || c == u'{' || c == u'(' ||
               c.isSpace();
    }
    static bool isHeaderBoundary(QChar c) { return c == u',' || c == u'{' || c.isSpace(); }
    static bool isLineEnd(QChar c) { return c == u'\n' || c == u'\r'; }

    qsizetype keyEnd(qsizetype from) const
    {
        qsizetype i = from;
        // No listed key is longer than this: stop reading long words early.
        while (i < m_text.size() && isKeyChar(m_text.at(i)) && i - from <= 24)
            ++i;
        return i;
    }

    qsizetype skipSpaces(qsizetype i) const
    {
        while (i < m_text.size() && (m_text.at(i) == u' ' || m_text.at(i) == u'\t'))
            ++i;
        return i;
    }

    qsizetype lineEnd(qsizetype i) const
    {
        while (i < m_text.size() && !isLineEnd(m_text.at(i)))
            ++i;
        return i;
    }

    // Backslashes directly before position i, not looking before `floor`.
    qsizetype backslashesBefore(qsizetype i, qsizetype floor) const
    {
        qsizetype count = 0;
        while (i - count - 1 >= floor && m_text.at(i - count - 1) == u'\\')
            ++count;
        return count;
    }

    void mark(qsizetype from, qsizetype to)
    {
        for (qsizetype i = from; i < to; ++i)
            m_masked[size_t(i)] = true;
    }

    // A quote preceded by exactly `depth` backslashes: "key" in JSON text,
    // \"key\" in JSON that was itself written into a string, and so on.
    bool quoteAt(qsizetype i, qsizetype depth, qsizetype floor) const
    {
        if (i + depth >= m_text.size())
            return false;
        for (qsizetype k = 0; k < depth; ++k)
            if (m_text.at(i + k) != u'\\')
                return false;
        return m_text.at(i + depth) == u'"' && (i <= floor || m_text.at(i - 1) != u'\\');
    }

    // keyStart is just after a quote.
    qsizetype jsonPairAt(qsizetype keyStart)
    {
        const qsizetype end = keyEnd(keyStart);
        if (end == keyStart)
            return -1;
        const QStringView key = QStringView(m_text).sliced(keyStart, end - keyStart);
        const bool turnUser = m_turn && key.compare(u"username", Qt::CaseInsensitive) == 0;
        if (!turnUser && !isSecretKey(key, m_options))
            return -1;
        const qsizetype depth = backslashesBefore(keyStart - 1, 0);
        if (!quoteAt(end, depth, end))
            return -1;
        qsizetype i = skipSpaces(end + depth + 1);
        if (i >= m_text.size() || m_text.at(i) != u':')
            return -1;
        i = skipSpaces(i + 1);
        if (quoteAt(i, depth, i)) {
            const qsizetype valueStart = i + depth + 1;
            const qsizetype valueEnd = stringEnd(valueStart, depth);
            mark(valueStart, valueEnd);
            return valueEnd;
        }
        if (turnUser)
            return -1;
        qsizetype j = i;
        while (j < m_text.size() && m_text.at(j) != u',' && m_text.at(j) != u'}' &&
               m_text.at(j) != u']' && !m_text.at(j).isSpace())
            ++j;
        mark(i, j);
        return j;
    }

    // The end of a string value at the given depth: the first quote preceded by
    // exactly `depth` backslashes (more of them escape the quote inside the
    // value). A value left open ends with its line.
    qsizetype stringEnd(qsizetype from, qsizetype depth) const
    {
        qsizetype run = 0;
        for (qsizetype i = from; i < m_text.size(); ++i) {
            const QChar c = m_text.at(i);
            if (isLineEnd(c))
                return i;
            if (c == u'"') {
                if (run == depth)
                    return i - depth;
                run = 0;
            } else if (c == u'\\') {
                ++run;
            } else {
                run = 0;
            }
        }
        return m_text.size();
    }

    // key=value in queries, forms and free text.
    qsizetype queryPairAt(qsizetype keyStart)
    {
        const qsizetype end = keyEnd(keyStart);
        if (end == keyStart || end >= m_text.size() || m_text.at(end) != u'=')
            return -1;
        if (!isSecretKey(QStringView(m_text).sliced(keyStart, end - keyStart), m_options))
            return -1;
        qsizetype j = end + 1;
        while (j < m_text.size()) {
            const QChar c = m_text.at(j);
            // A value also ends at a full-width parenthesis: the route log puts
            // "（N 页）" right after a location.
            if (c == u'&' || c == u';' || c == u',' || c == u')' || c == u'}' || c == u'（' ||
                c.isSpace())
                break;
            ++j;
        }
        mark(end + 1, j);
        return j;
    }

    // Header lines: the whole value to the end of the line.
    qsizetype headerLineAt(qsizetype keyStart)
    {
        const qsizetype end = keyEnd(keyStart);
        if (end == keyStart)
            return -1;
        const QStringView key = QStringView(m_text).sliced(keyStart, end - keyStart);
        if (key.compare(u"Authorization", Qt::CaseInsensitive) != 0 &&
            key.compare(u"x-api-key", Qt::CaseInsensitive) != 0)
            return -1;
        qsizetype i = skipSpaces(end);
        if (i >= m_text.size() || m_text.at(i) != u':')
            return -1;
        i = skipSpaces(i + 1);
        // A quoted value is a JSON pair, masked as one.
        if (i < m_text.size() && (m_text.at(i) == u'"' || m_text.at(i) == u'\\'))
            return -1;
        const qsizetype valueEnd = lineEnd(i);
        mark(i, valueEnd);
        return valueEnd;
    }

    // "Bearer <token>" anywhere.
    void maskBearers()
    {
        constexpr QStringView bearer = u"bearer";
        qsizetype from = 0;
        while ((from = m_text.indexOf(bearer, from, Qt::CaseInsensitive)) >= 0) {
            qsizetype i = from + bearer.size();
            from = i;
            if (i >= m_text.size() || !m_text.at(i).isSpace())
                continue;
            while (i < m_text.size() && m_text.at(i).isSpace())
                ++i;
            qsizetype j = i;
            while (j < m_text.size()) {
                const QChar c = m_text.at(j);
                if (c.isSpace() || c == u'"' || c == u'\'' || c == u',' || c == u';')
                    break;
                ++j;
            }
            mark(i, j);
            from = j;
        }
    }

    QString masked() const
    {
        QString out;
        out.reserve(m_text.size());
        bool inRun = false;
        for (qsizetype i = 0; i < m_text.size(); ++i) {
            if (m_masked[size_t(i)]) {
                if (!inRun)
                    out.append(redactedMark);
                inRun = true;
            } else {
                out.append(m_text.at(i));
                inRun = false;
            }
        }
        return out;
    }

    const QString& m_text;
    std::vector<bool> m_masked;
    RedactOptions m_options;
    bool m_turn = false;
};

QString redactText(const QString& text, RedactOptions options)
{
    return SecretScanner(text, options).run();
}

QJsonValue maskValue(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined())
        return v;
    return QJsonValue(redactedMark.toString());
}

} // namespace

bool isSecretKey(QStringView key, RedactOptions options)
{
    for (auto k : kSecretKeys)
        if (key.compare(k, Qt::CaseInsensitive) == 0)
            return true;
    // The account change sends the code for the new account as "newCode".
    return options.maskCode && (key.compare(u"code", Qt::CaseInsensitive) == 0 ||
                                key.compare(u"newCode", Qt::CaseInsensitive) == 0);
}

QJsonObject redactSecrets(const QJsonObject& object, RedactOptions options)
{
    QJsonObject out;
    const bool turn = isTurnEntry(object);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (isSecretKey(it.key(), options) || (turn && it.key() == u"username"))
            out.insert(it.key(), maskValue(it.value()));
        else
            out.insert(it.key(), redactSecrets(it.value(), options));
    }
    return out;
}

QJsonValue redactSecrets(const QJsonValue& value, RedactOptions options)
{
    if (value.isObject())
        return redactSecrets(value.toObject(), options);
    if (value.isArray()) {
        QJsonArray out;
        for (const auto& item : value.toArray())
            out.append(redactSecrets(item, options));
        return out;
    }
    if (value.isString())
        return redactSecrets(value.toString(), options);
    return value;
}

QVariantMap redactSecrets(const QVariantMap& map, RedactOptions options)
{
    return redactSecrets(QJsonObject::fromVariantMap(map), options).toVariantMap();
}

QString redactSecrets(const QString& text, RedactOptions options)
{
    if (!mayHoldSecret(text, options))
        return text;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'{') || trimmed.startsWith(u'[')) {
        QJsonParseError error{};
        const auto doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError) {
            if (doc.isObject())
                return QString::fromUtf8(
                    QJsonDocument(redactSecrets(doc.object(), options)).toJson(QJsonDocument::Compact));
            return QString::fromUtf8(
                QJsonDocument(redactSecrets(QJsonValue(doc.array()), options).toArray())
                    .toJson(QJsonDocument::Compact));
        }
    }
    return redactText(text, options);
}

HeaderList redactSecrets(const HeaderList& headers, RedactOptions options)
{
    HeaderList out;
    out.reserve(headers.size());
    for (const auto& [name, value] : headers) {
        if (isSecretKey(QString::fromLatin1(name), options))
            out.append({name, redactedMark.toLatin1()});
        else
            out.append({name, value});
    }
    return out;
}

} // namespace tessaro
