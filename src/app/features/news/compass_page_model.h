#pragma once

#include "core/platform/provider.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

class AppI18n;
class AppRouter;
class DesktopWindowService;

// The discover tab: exactly the music and the news entries, whatever the
// server's compass configuration holds. On the wide layout (checked at tap
// time) each opens its child window, otherwise its first page.
class CompassPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // {kind: "melodeck"|"news", title}
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(double realWidth MEMBER realWidth_ NOTIFY changed)
public:
    explicit CompassPageModel(QObject* parent = nullptr);
    CompassPageModel(AppI18n& i18n, AppRouter& router, DesktopWindowService& windows,
                     bool desktopFeatures, QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] QVariantList entries() const;
    Q_INVOKABLE void tap(const QString& kind);

signals:
    void changed();

private:
    void bind();

    AppI18n* i18n_ = nullptr;
    AppRouter* router_ = nullptr;
    DesktopWindowService* windows_ = nullptr;
    bool desktopFeatures_ = false;
    double realWidth_ = 0;
};

} // namespace tessaro
