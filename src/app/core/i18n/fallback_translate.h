#pragma once

#include <QString>
#include <functional>

namespace tessaro {

// Looks a translation key up; where no table can answer (none is loaded) it
// gives the fallback text when that is not empty, else the key. Used where
// the translations may be missing, as in push handling outside a window.
using FallbackTranslate = std::function<QString(const QString& key, const QString& fallback)>;

} // namespace tessaro
