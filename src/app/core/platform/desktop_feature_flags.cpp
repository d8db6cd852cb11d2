/*
 * Supplies the default switches of a window and measures its real width. The defaults form a
 * chain: with runsUnderTests false, features, shell and link window all come out true; with it
 * true, all three come out false.
 */
#include "core/platform/desktop_feature_flags.h"

#include "core/platform/window_container.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace tessaro {

const Provider<bool> runsUnderTestsProvider{QStringLiteral("runsUnderTests"), [](WindowContainer&) {
                                                return std::make_unique<bool>(false);
                                            }};

const Provider<bool> desktopFeaturesProvider{
    QStringLiteral("desktopFeatures"),
    [](WindowContainer& c) { return std::make_unique<bool>(!c.read(runsUnderTestsProvider)); }};

const Provider<bool> desktopShellProvider{
    QStringLiteral("desktopShell"),
    [](WindowContainer& c) { return std::make_unique<bool>(!c.read(runsUnderTestsProvider)); }};

// Reads the features switch rather than the test switch, so replacing desktopFeatures also changes
// this default.
const Provider<bool> desktopLinkWindowProvider{
    QStringLiteral("desktopLinkWindow"),
    [](WindowContainer& c) { return std::make_unique<bool>(c.read(desktopFeaturesProvider)); }};

const Provider<bool> webWindowHostProvider{QStringLiteral("webWindowHost"), [](WindowContainer&) {
                                               return std::make_unique<bool>(false);
                                           }};

double realWindowWidth(const QQuickItem* item, double fallbackWidth)
{
    // An item that is not in a scene has no window yet, hence the second check.
    if (item && item->window())
        return item->window()->width();
    return fallbackWidth;
}

} // namespace tessaro
