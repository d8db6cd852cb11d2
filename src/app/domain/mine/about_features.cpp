/*
 * Keeps the about page's feature keys in one fixed list and filters it by device kind without
 * changing the order.
 */
#include "domain/mine/about_features.h"

namespace tessaro {

const QList<AboutFeature>& aboutFeatures()
{
    static const QList<AboutFeature> features{
        {"feature.item1", FeatureScope::both},    {"feature.item2", FeatureScope::desktop},
        {"feature.item12", FeatureScope::mobile}, {"feature.item3", FeatureScope::both},
        {"feature.item4", FeatureScope::both},    {"feature.item5", FeatureScope::both},
        {"feature.item6", FeatureScope::both},    {"feature.item7", FeatureScope::both},
        {"feature.item8", FeatureScope::both},    {"feature.item9", FeatureScope::both},
        {"feature.item10", FeatureScope::both},   {"feature.item11", FeatureScope::both},
    };
    return features;
}

QStringList aboutFeatureKeysFor(bool isDesktop)
{
    QStringList keys;
    for (const AboutFeature& feature : aboutFeatures()) {
        // With isDesktop false, a desktop entry gives true == false and is dropped, while a mobile
        // entry gives false == false and stays. Without the test for both, such an entry would
        // pass only on mobile.
        const bool shown = feature.scope == FeatureScope::both ||
                           (feature.scope == FeatureScope::desktop) == isDesktop;
        if (shown)
            keys.append(QString::fromLatin1(feature.key));
    }
    return keys;
}

} // namespace tessaro
