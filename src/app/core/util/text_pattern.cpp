/*
 * Runs PCRE2 over UTF-16 text and builds searching, listing and replacing on one primitive. match
 * copies the offsets PCRE2 reports into a Match, matchAll calls match repeatedly from a moving
 * start, and replace joins the gaps between those matches with new text. A Match holds offsets
 * into the whole subject and no text, so it is meaningful only together with the subject it came
 * from. The two white-space helpers at the end use no pattern.
 */
#include "core/util/text_pattern.h"

// Must stand before pcre2.h: it makes the unsuffixed names such as pcre2_compile mean the 16-bit
// library, whose unit size is that of QString.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <stdexcept>

namespace tessaro {

struct TextPattern::Compiled {
    // Stays null when compilation fails; pcre2_code_free accepts null, so the destructor needs no
    // check.
    pcre2_code* code = nullptr;
    ~Compiled() { pcre2_code_free(code); }
};

QString TextPattern::Match::captured(QStringView subject, int group) const
{
    if (!has(group))
        return {};
    const auto [start, end] = spans[group];
    return subject.mid(start, end - start).toString();
}

TextPattern::TextPattern(QStringView pattern, int flags) : compiled_(std::make_unique<Compiled>())
{
    uint32_t options = PCRE2_DOLLAR_ENDONLY;
    if (flags & IgnoreCase)
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()),
                                    PCRE2_SIZE(pattern.size()), options, &error, &offset, nullptr);
    if (!compiled_->code)
        throw std::logic_error("pattern does not compile: " + pattern.toString().toStdString());
    // Without a JIT on this machine the interpreter runs the same pattern.
    pcre2_jit_compile(compiled_->code, PCRE2_JIT_COMPLETE);
}

// Defined here because unique_ptr needs the complete Compiled type to delete it.
TextPattern::~TextPattern() = default;

// Passes the whole subject plus a start offset rather than a cut-off tail, so lookbehind and \b
// still see the text before from. A from equal to the size is allowed, as an empty match can sit
// at the very end.
std::optional<TextPattern::Match> TextPattern::match(QStringView subject, qsizetype from) const
{
    if (from < 0 || from > subject.size())
        return std::nullopt;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(compiled_->code, nullptr);
    if (!data)
        return std::nullopt;
    // An empty view may have no storage; PCRE2 wants a valid pointer.
    static const char16_t empty = 0;
    const auto* units = subject.isEmpty() ? reinterpret_cast<PCRE2_SPTR>(&empty)
                                          : reinterpret_cast<PCRE2_SPTR>(subject.utf16());
    const int rc = pcre2_match(compiled_->code, units, PCRE2_SIZE(subject.size()),
                               PCRE2_SIZE(from), 0, data, nullptr);
    std::optional<Match> result;
    // Any failure (no match, a resource limit) counts as no match.
    if (rc > 0) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        // This count comes from the pattern, not from rc, so trailing groups that took no part
        // still get their {-1, -1} entry.
        const uint32_t pairs = pcre2_get_ovector_count(data);
        Match m;
        m.spans.reserve(qsizetype(pairs));
        for (uint32_t i = 0; i < pairs; ++i) {
            if (ovector[2 * i] == PCRE2_UNSET)
                m.spans.append({-1, -1});
            else
                m.spans.append({qsizetype(ovector[2 * i]), qsizetype(ovector[2 * i + 1])});
        }
        result = std::move(m);
    }
    pcre2_match_data_free(data);
    return result;
}

QList<TextPattern::Match> TextPattern::matchAll(QStringView subject) const
{
    QList<Match> all;
    qsizetype from = 0;
    while (from <= subject.size()) {
        auto m = match(subject, from);
        if (!m)
            break;
        // An empty match at 3 continues from 4, or the same spot would match forever; a match from
        // 3 to 5 continues from 5. Computed before the move below empties m.
        from = m->end() > m->start() ? m->end() : m->end() + 1;
        all.append(std::move(*m));
    }
    return all;
}

QString TextPattern::replace(QStringView subject,
                             const std::function<QString(const Match&)>& fn) const
{
    const QList<Match> all = matchAll(subject);
    if (all.isEmpty())
        return subject.toString();
    QString out;
    out.reserve(subject.size());
    // End of the last match handled. Replacing "1" by "xy" in "a1b" adds "a" and "xy" in the loop,
    // then "b" as the tail.
    qsizetype at = 0;
    for (const Match& m : all) {
        out += subject.mid(at, m.start() - at);
        out += fn(m);
        at = m.end();
    }
    out += subject.mid(at);
    return out;
}

QString TextPattern::replace(QStringView subject, const QString& with) const
{
    // The text goes in literally; a "$1" in it is not expanded.
    return replace(subject, [&with](const Match&) { return with; });
}

bool isUnicodeSpace(char16_t c)
{
    switch (c) {
    case u'\t': case u'\n': case 0x0B: case u'\f': case u'\r': case u' ': case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

QString trimUnicodeSpace(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isUnicodeSpace(text[start].unicode()))
        ++start;
    // Testing end > start stops an all-space text at the point the first loop reached, which gives
    // an empty result.
    while (end > start && isUnicodeSpace(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start).toString();
}

} // namespace tessaro
