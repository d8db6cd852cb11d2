#pragma once

#include "core/i18n/translate.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

namespace tessaro {

class AppI18n;
class WindowContainer;

// The common part of a screen's view model made by QML: once the component
// is complete it binds itself to the window of its QML engine (unless a test
// gave it its services first), translates for QML and follows the
// translation table's revision, and has one change signal.
class WindowScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Read by bindings that translate, so they follow a language change.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    explicit WindowScreenModel(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] int revision() const { return revision_; }
    // The text of key (with QML's parameters); the key itself before a table loads.
    Q_INVOKABLE QString tr(const QString& key, const QJSValue& params = QJSValue()) const;
    [[nodiscard]] QString t(const QString& key) const;
    // t() as a function value, with parameters.
    [[nodiscard]] Translate translator() const;

signals:
    void changed();

protected:
    // Whether the model has its services (from a test or the window).
    [[nodiscard]] virtual bool bound() const = 0;
    // Takes the services from the window's container.
    virtual void bindWindow(WindowContainer& container) = 0;
    // The translations to use from now on.
    void useTranslations(AppI18n* i18n);

private:
    QPointer<AppI18n> i18n_;
    int revision_ = 0;
};

} // namespace tessaro
