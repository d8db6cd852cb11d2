#pragma once

#include "core/platform/provider.h"

class QQuickItem;

namespace tessaro {

// Set only by the test harness: this window runs under tests, so it shows the
// phone layouts (no desktop features, no desktop shell). Never guessed from
// the platform plug-in or the environment.
extern const Provider<bool> runsUnderTestsProvider;

// Desktop behaviour (wide layouts, the separate call window, links in the web
// window): on in the main window unless it runs under tests; child windows
// replace it by false so their pages use the phone layout.
extern const Provider<bool> desktopFeaturesProvider;
// Wrap pages in the desktop shell: same default; child windows replace it by true.
extern const Provider<bool> desktopShellProvider;
// Links open in the web window: the main window follows desktopFeaturesProvider
// (fixed for the container's life); every child window replaces it by true.
extern const Provider<bool> desktopLinkWindowProvider;
// This window is the web window itself: false; the web child window replaces it by true.
extern const Provider<bool> webWindowHostProvider;

// The wide three-column layout applies from this real window width on.
inline constexpr double kDesktopWideMinWidth = 900.0;

// The width of the window that shows item, in logical pixels, whatever column
// the item sits in; without a window, fallbackWidth (the surrounding size).
[[nodiscard]] double realWindowWidth(const QQuickItem* item, double fallbackWidth);

[[nodiscard]] constexpr bool desktopWideLayout(bool desktopFeatures, double realWidth)
{
    return desktopFeatures && realWidth >= kDesktopWideMinWidth;
}

} // namespace tessaro
