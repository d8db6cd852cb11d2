#pragma once

#include "features/mine/mine_screen_model.h"

#include <QStringList>
#include <QVariantList>
#include <QtQmlIntegration>

namespace tessaro {

// The about, feature and help pages: the site name, the feature texts of
// this kind of window, the help topics, the complaint check and the manual
// update check.
class AboutPageModel : public MineScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString siteName READ siteName NOTIFY changed)
    // Translated feature texts for this window (desktop features or not).
    Q_PROPERTY(QStringList features READ features NOTIFY changed)
    // {title, paragraphs, expanded} of each help topic, translated.
    Q_PROPERTY(QVariantList helpTopics READ helpTopics NOTIFY changed)
public:
    explicit AboutPageModel(QObject* parent = nullptr);

    [[nodiscard]] QString siteName() const;
    [[nodiscard]] QStringList features() const;
    [[nodiscard]] QVariantList helpTopics() const;

    Q_INVOKABLE void openFeatures() { open(QStringLiteral("/mine/about/feature")); }
    // The success check; nothing is sent anywhere.
    Q_INVOKABLE void complain();
    // The update flow, manual: its toasts only while this page is shown.
    Q_INVOKABLE void checkUpdate();
};

} // namespace tessaro
