/*
 * Builds the light palette as a plain value, filling one colour per role; some roles reuse a
 * colour set earlier in the same function.
 */
#include "core/theme/app_theme.h"

namespace tessaro {

AppThemeData AppTheme::light()
{
    AppThemeData t;
    t.seed = QColor(0x39, 0xB5, 0x4A);
    t.primary = QColor(0x03, 0x89, 0xFB);
    t.onPrimary = QColor(0xFF, 0xFF, 0xFF);
    t.secondary = QColor(0x39, 0xB5, 0x4A);
    t.error = QColor(0xE5, 0x4D, 0x42);
    t.surface = QColor(0xFF, 0xFF, 0xFF);
    t.background = QColor(0xED, 0xED, 0xED);
    t.titleBar = QColor(0xED, 0xED, 0xED);
    t.titleText = QColor(0x19, 0x19, 0x19);
    // These are copies, so primary and secondary must be set before this point, and changing them
    // on the returned palette does not carry over.
    t.link = t.primary;
    t.progress = t.primary;
    t.switchOn = t.secondary;
    t.brandGreen = QColor(0x07, 0xC1, 0x60);
    t.text = QColor(0x33, 0x33, 0x33);
    t.secondaryText = QColor(0x99, 0x99, 0x99);
    t.hint = QColor(0x99, 0x99, 0x99);
    t.badge = QColor(0xFA, 0x51, 0x51);
    t.hairline = QColor(0xE5, 0xE5, 0xE5);
    t.tonePlain = QColor(0x19, 0x19, 0x19);
    t.tonePrimary = QColor(0x57, 0x6B, 0x95);
    t.toneDanger = t.error;
    // The fourth argument is the alpha from 0 to 255: 230 is about 90% opaque, and the 138, 56 and
    // 10 below are about 54%, 22% and 4%.
    t.toastCard = QColor(0x33, 0x33, 0x33, 230);
    t.modalBarrier = QColor(0, 0, 0, 138);
    t.desktopBarrier = QColor(0, 0, 0, 56);
    t.hoverHighlight = QColor(0, 0, 0, 10);
    return t;
}

} // namespace tessaro
