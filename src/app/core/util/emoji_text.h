#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <variant>

namespace tessaro {

// Standard emoji travel inside message text as tokens: "[!" + the emoji's code
// points in hexadecimal, joined by "-", + "]" (a face is "[!1f600]", a man, a
// zero-width joiner and a woman "[!1f468-200d-1f469]").

// A piece of text that is an emoji, as its characters.
struct EmojiCharSegment {
    QString chars;
    bool operator==(const EmojiCharSegment&) const = default;
};

// A piece of plain text (never empty).
struct TextEmojiSegment {
    QString text;
    bool operator==(const TextEmojiSegment&) const = default;
};

using EmojiSegment = std::variant<TextEmojiSegment, EmojiCharSegment>;

// The characters of a token's code ("1f468-200d-1f469"), or none when any
// part is not hexadecimal or is not a Unicode scalar value (0, a surrogate,
// above 0x10FFFF).
[[nodiscard]] std::optional<QString> emojiCharOf(QStringView code);

// Splits a text into plain text and emoji. A token that gives no characters
// stays, as written, inside the surrounding plain text.
[[nodiscard]] QList<EmojiSegment> parseEmojiSegments(const QString& text);

// One line for lists, clipboards and notifications: the text made plain and
// single-line, with every valid token turned into its emoji, then made a safe
// line (toSafeLine), trimmed. For texts that may carry the server's markup.
[[nodiscard]] QString previewText(const QString& text);

// The text with every valid token turned into its emoji and nothing else
// touched: what a person typed, as they typed it.
[[nodiscard]] QString withEmojiChars(const QString& text);

// previewText for what a person typed: their "<" and "&" are text, never
// markup, so nothing of it is lost on the way to one line.
[[nodiscard]] QString typedPreviewText(const QString& text);

// Text that must stay on one line and read in its own order, whatever a peer
// put in it (typed or through emoji tokens): line breaks, tabs and every other
// blank run become one space; other control characters and the marks,
// embeddings, overrides and isolates that change the text's direction are
// dropped. Not trimmed.
[[nodiscard]] QString toSafeLine(QStringView text);

} // namespace tessaro
