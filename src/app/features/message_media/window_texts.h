#pragma once

#include "core/i18n/translate.h"

#include <QString>
#include <functional>

namespace tessaro {

class WindowContainer;

// The translation lookup (a key stands for itself until the table is
// loaded) and the toast of a media page's window.
struct WindowTexts {
    Translate translate;
    std::function<void(const QString&)> toast;
};

[[nodiscard]] WindowTexts windowTexts(WindowContainer& container);

} // namespace tessaro
