#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace tessaro {

// One language the application ships a translation table for; the label is the
// language's own name, so a reader finds it whatever the current language.
struct LocaleOption {
    QString code;
    QString label;

    friend bool operator==(const LocaleOption&, const LocaleOption&) = default;
};

// The shipped languages, in the order the language picker lists them.
[[nodiscard]] const QList<LocaleOption>& supportedLocales();

// Whether code is exactly one of the shipped languages. Only such codes ever
// reach a table path.
[[nodiscard]] bool isSupportedLocaleCode(QStringView code);

} // namespace tessaro
