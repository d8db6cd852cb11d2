#pragma once

#include <QString>
#include <QStringView>

namespace tessaro {

// The parts of a locale name that decide our language: "zh-Hant-TW" gives
// language "zh", script "Hant", region "TW". Absent parts are empty.
struct LocaleTag {
    QString language;
    QString script;
    QString region;

    friend bool operator==(const LocaleTag&, const LocaleTag&) = default;

    // Reads a BCP-47 tag ("zh-Hans-HK", "es-419") or a POSIX name
    // ("zh_TW.UTF-8", "de_DE@euro"). Extended language subtags, variants and
    // extensions are skipped; anything unreadable leaves the parts empty.
    [[nodiscard]] static LocaleTag parse(QStringView name);
};

} // namespace tessaro
