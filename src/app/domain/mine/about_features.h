#pragma once

#include <QStringList>

namespace tessaro {

// Where a feature of the about page exists.
enum class FeatureScope { both, desktop, mobile };

struct AboutFeature {
    const char* key; // translation key
    FeatureScope scope;
};

// The about page's feature list, in the order shown.
[[nodiscard]] const QList<AboutFeature>& aboutFeatures();

// The keys of the features of this kind of device, in order.
[[nodiscard]] QStringList aboutFeatureKeysFor(bool isDesktop);

} // namespace tessaro
