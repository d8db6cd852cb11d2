#pragma once

#include <QString>

namespace tessaro {

// Some server texts are a small subset of HTML in which emoji are images
// carrying the emoji's name. These turn them into plain text; every pass is
// linear in the length of the text, whatever the text holds.

// Plain text with line breaks: emoji images become tokens ("[!name]"), other
// images and tags go, line-break and block-end tags become line breaks,
// entities are decoded, line ends are normalised, at most one blank line is
// kept in a row, and the result is trimmed. A text with neither "<" nor "&"
// comes back untouched.
[[nodiscard]] QString richToPlainText(const QString& text);

// richToPlainText on one line: every run of whitespace becomes one blank.
[[nodiscard]] QString richToSingleLine(const QString& text);

// Decodes "&name;" (a fixed table of common names, any case) and "&#ddd;" /
// "&#xhh;" for Unicode scalar values. Anything else, including zero,
// surrogates and out-of-range numbers, stays as written.
[[nodiscard]] QString decodeHtmlEntities(const QString& text);

} // namespace tessaro
