#pragma once

#include "core/ui/velic_toast_layer.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQmlIntegration>

class QQmlEngine;
class QJSEngine;

namespace tessaro {

class AppI18n;
class LocaleController;

// What the root of the main window (TessaroApp.qml) reads of its window: the
// chosen locale as a toolkit locale, the text scale (capped) and the toast
// layer. One instance per engine, made from that window's container; while it
// lives it follows the system's locale changes.
class TessaroAppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString localeName READ localeName NOTIFY localeChanged)
    Q_PROPERTY(QStringList supportedLocales READ supportedLocales CONSTANT)
    Q_PROPERTY(double textScale READ textScale CONSTANT)
    Q_PROPERTY(tessaro::VelicToastLayer* toastLayer READ toastLayer CONSTANT)
    Q_PROPERTY(QObject* i18n READ i18n CONSTANT)
public:
    // Any pointer may be null (an engine outside a window).
    TessaroAppState(LocaleController* locale, AppI18n* i18n, VelicToastLayer* toasts,
                    double systemTextScale, QObject* parent = nullptr);
    ~TessaroAppState() override;

    static TessaroAppState* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // The toolkit locales of the seven shipped languages, in the root's order.
    [[nodiscard]] static QStringList supportedLocaleNames();

    [[nodiscard]] QString localeName() const;
    [[nodiscard]] QStringList supportedLocales() const { return supportedLocaleNames(); }
    [[nodiscard]] double textScale() const { return textScale_; }
    [[nodiscard]] VelicToastLayer* toastLayer() const { return toasts_; }
    [[nodiscard]] QObject* i18n() const;

signals:
    void localeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<LocaleController> locale_;
    QPointer<AppI18n> i18n_;
    QPointer<VelicToastLayer> toasts_;
    double textScale_;
};

} // namespace tessaro
