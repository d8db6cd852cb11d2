/*
 * Resolves the count-dependent blocks inside a translated text. The text is scanned once from left
 * to right: plain stretches are copied, and each brace group is either recognised as a plural
 * block or kept as it stands. For a block, the named parameter is read as a whole number, mapped
 * to a category of the text's language, and used to pick one form. Malformed input raises no
 * error; it stays visible in the result.
 */
#include "core/i18n/plural_text.h"

#include <optional>

namespace tessaro {

namespace {

constexpr QStringView kPlural = u"plural";

// Where the brace that closes the one opened at `open` is, or -1.
qsizetype closingBrace(const QString& text, qsizetype open)
{
    // Blocks contain forms in braces of their own, so the first closing brace is not enough: in
    // "{n, plural, other {#}}" the depth reaches 2 and the match is the last character.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text.at(i) == u'{')
            ++depth;
        else if (text.at(i) == u'}' && --depth == 0)
            return i;
    }
    return -1;
}

std::optional<QString> valueOf(const TranslateParams& params, const QString& name)
{
    // With duplicate names the first one wins.
    for (const auto& [key, value] : params)
        if (key == name)
            return value;
    return std::nullopt;
}

std::optional<qint64> wholeNumber(const std::optional<QString>& value)
{
    bool ok = false;
    // Spaces around the number are accepted. "1.5", plain words and values too large for 64 bits
    // give no number.
    const qint64 n = value ? value->trimmed().toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The form of one block's body ("one {...} other {...}") for n; nullopt when
// the body does not read as forms. Without a number only "other" applies.
std::optional<QString> formFor(QStringView body, std::optional<qint64> n, PluralCategory category)
{
    // Candidates are collected over the whole body and ranked at the end, so the order in which
    // the forms are written does not matter. If "one" or "other" is repeated, the last counts; for
    // equal exact numbers, the first does.
    std::optional<QString> exact;
    std::optional<QString> byCategory;
    std::optional<QString> other;
    const QString text = body.toString();
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        if (i >= text.size())
            break;
        // Text left over without a brace, or a form with no selector, makes the whole body
        // unreadable. An unknown selector such as "few" is only skipped.
        const qsizetype open = text.indexOf(u'{', i);
        if (open < 0)
            return std::nullopt;
        const QString selector = text.mid(i, open - i).trimmed();
        const qsizetype close = closingBrace(text, open);
        if (selector.isEmpty() || close < 0)
            return std::nullopt;
        const QString form = text.mid(open + 1, close - open - 1);
        if (selector.startsWith(u'=')) {
            bool ok = false;
            const qint64 value = selector.mid(1).toLongLong(&ok);
            if (ok && n && *n == value && !exact)
                exact = form;
        } else if (selector == u"one") {
            if (n && category == PluralCategory::one)
                byCategory = form;
        } else if (selector == u"other") {
            other = form;
        }
        i = close + 1;
    }
    // For "=0 {none} one {# item} other {# items}" in English, 0 takes "none", 1 takes "# item"
    // and 5 takes "# items". Without an "other" form there may be nothing to return.
    if (exact)
        return exact;
    if (byCategory)
        return byCategory;
    return other;
}

} // namespace

PluralCategory pluralCategory(const QString& languageCode, qint64 n)
{
    // French counts 0 as "one", so it needs its own test. A language not listed here falls through
    // to "other", as do negative numbers.
    if (languageCode == u"fr")
        return n == 0 || n == 1 ? PluralCategory::one : PluralCategory::other;
    if (languageCode == u"en" || languageCode == u"de" || languageCode == u"es")
        return n == 1 ? PluralCategory::one : PluralCategory::other;
    return PluralCategory::other;
}

QString choosePluralForms(const QString& text, const TranslateParams& params,
                          const QString& languageCode)
{
    // Texts without the word cannot hold a block and are returned without a scan.
    if (!text.contains(kPlural))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'{', i);
        if (open < 0)
            break;
        out += QStringView(text).mid(i, open - i);
        const qsizetype close = closingBrace(text, open);
        // "{name, plural, forms}"
        const QStringView inside =
            close < 0 ? QStringView() : QStringView(text).mid(open + 1, close - open - 1);
        const qsizetype comma = inside.indexOf(u',');
        const qsizetype second = comma < 0 ? -1 : inside.indexOf(u',', comma + 1);
        if (close < 0 || second < 0 || inside.mid(comma + 1, second - comma - 1).trimmed() != kPlural) {
            // A plain placeholder or anything else: kept as written.
            const qsizetype end = close < 0 ? open : close;
            out += QStringView(text).mid(open, end - open + 1);
            i = end + 1;
            continue;
        }
        const std::optional<QString> value = valueOf(params, inside.left(comma).trimmed().toString());
        const std::optional<qint64> n = wholeNumber(value);
        const std::optional<QString> form =
            formFor(inside.mid(second + 1), n,
                    n ? pluralCategory(languageCode, *n) : PluralCategory::other);
        if (!form) {
            out += QStringView(text).mid(open, close - open + 1);
        } else {
            QString chosen = *form;
            // Any given value replaces "#", even one that is no number; without a value the sign
            // stays. The scan then continues behind the block, so the inserted form is not
            // searched for further blocks.
            if (value)
                chosen.replace(u'#', value->trimmed());
            out += chosen;
        }
        i = close + 1;
    }
    // The loop stops at the last brace group; the plain text after it is added here.
    if (i < text.size())
        out += QStringView(text).mid(i);
    return out;
}

} // namespace tessaro
