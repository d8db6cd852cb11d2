#pragma once

#include <QString>
#include <optional>

namespace tessaro {

// The chat field holds at most this many UTF-16 code units, whatever puts
// the text there: typing, a paste, an emoji, a mention or a transcription.
// The toast "chat.inputCut" names this number in every language.
inline constexpr qsizetype kChatInputLimit = 300;

// A text and where its caret stands.
struct TextEdit {
    QString text;
    qsizetype caret = 0;
    bool operator==(const TextEdit&) const = default;
};

// The field went from `before` to `after` (a keystroke, a paste, an input
// method): what it may hold. A change that keeps it within the limit, or
// shrinks it, stands. Otherwise the inserted part is cut after the last whole
// character (grapheme: a flag, an emoji sequence, a letter with its combining
// accents) that still fits, and the caret goes after the kept part;
// at the limit nothing is inserted and the field keeps `before`.
[[nodiscard]] TextEdit fitEdit(const QString& before, const QString& after,
                               qsizetype limit = kChatInputLimit);

// `insert` in place of [start, end) of `text` (at the end when start is
// negative), all or nothing: none when the result would exceed the limit.
[[nodiscard]] std::optional<TextEdit> insertWhole(const QString& text, qsizetype start,
                                                  qsizetype end, const QString& insert,
                                                  qsizetype limit = kChatInputLimit);

} // namespace tessaro
