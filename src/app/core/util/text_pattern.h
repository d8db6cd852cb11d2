#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

// A regular expression over UTF-16 text, compiled once by PCRE2 (with its JIT
// when the machine has one). It works on code units, not code points: \d and
// \b are ASCII, "[\s\S]" is any unit, and a length is a QString length. Where
// Unicode white space is meant, the pattern spells the class out (see
// kUnicodeSpace). "$" matches only at the very end.
class TextPattern {
public:
    enum Flag { NoFlags = 0, IgnoreCase = 1 };

    struct Match {
        // Start and end (exclusive) of the whole match and of each group; a
        // group that took no part has start -1.
        QList<std::pair<qsizetype, qsizetype>> spans;

        [[nodiscard]] qsizetype start() const { return spans.value(0).first; }
        [[nodiscard]] qsizetype end() const { return spans.value(0).second; }
        [[nodiscard]] bool has(int group) const
        {
            return group < spans.size() && spans[group].first >= 0;
        }
        // The group's text, empty when it took no part.
        [[nodiscard]] QString captured(QStringView subject, int group = 0) const;
    };

    // A pattern that does not compile is a programming error: it throws
    // std::logic_error naming the pattern.
    explicit TextPattern(QStringView pattern, int flags = NoFlags);
    ~TextPattern();
    TextPattern(const TextPattern&) = delete;
    TextPattern& operator=(const TextPattern&) = delete;

    [[nodiscard]] std::optional<Match> match(QStringView subject, qsizetype from = 0) const;
    [[nodiscard]] bool contains(QStringView subject) const { return match(subject).has_value(); }
    // Every non-overlapping match, in order (an empty match moves on by one unit).
    [[nodiscard]] QList<Match> matchAll(QStringView subject) const;
    // Each match replaced by what fn makes of it.
    [[nodiscard]] QString replace(QStringView subject,
                                  const std::function<QString(const Match&)>& fn) const;
    [[nodiscard]] QString replace(QStringView subject, const QString& with) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

// White space as ECMAScript's \s knows it, as the body of a character class.
inline constexpr QStringView kUnicodeSpace =
    u"\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    u"\\x{205F}\\x{3000}\\x{FEFF}";

// Removes leading and trailing white space of kUnicodeSpace.
[[nodiscard]] QString trimUnicodeSpace(QStringView text);
[[nodiscard]] bool isUnicodeSpace(char16_t unit);

} // namespace tessaro
