#pragma once

#include "core/i18n/translate.h"

#include <QString>

namespace tessaro {

// The plural categories our languages tell apart when a count is shown.
enum class PluralCategory { one, other };

// The cardinal category of n in a table's language: English, German and
// Spanish say "one" for 1 only, French for 0 and 1, Japanese and Chinese
// never.
[[nodiscard]] PluralCategory pluralCategory(const QString& languageCode, qint64 n);

// Chooses the form of every "{name, plural, one {...} other {...}}" block
// in text by the value of parameter name: "=N" matches that number exactly,
// then the language's category, then "other". A "#" in the chosen form is
// the parameter's value. A block whose parameter is missing or no whole
// number takes "other"; a block that does not read as forms is left as
// written.
[[nodiscard]] QString choosePluralForms(const QString& text, const TranslateParams& params,
                                        const QString& languageCode);

} // namespace tessaro
