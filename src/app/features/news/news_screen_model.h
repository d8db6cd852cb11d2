#pragma once

#include "core/util/scheduler.h"

#include <QJSValue>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>

#include <functional>

namespace tessaro {

class AppI18n;
class AppRouter;
class Clock;
class DesktopWindowService;
class NewsCoversNotifier;
class NewsListController;
class WindowContainer;

// What the news screens read from their window.
struct NewsScreenServices {
    NewsListController* list = nullptr;
    NewsCoversNotifier* covers = nullptr;
    AppI18n* i18n = nullptr;
    Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
    AppRouter* router = nullptr;
    DesktopWindowService* windows = nullptr;
    bool desktopFeatures = false;
    // Opens an article's own page through the link-safety rules.
    std::function<void(const QString&)> openLink;
    // Null in tests that give every service themselves.
    WindowContainer* container = nullptr;

    [[nodiscard]] static NewsScreenServices from(WindowContainer& container);
};

// The common part of the news screens' view models: their services (given by
// a test, or read from the window of the QML engine that made them when the
// component is complete), translations for QML, and a change signal.
class NewsScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Read by bindings that translate, so they follow a language change.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // The real window width (Window.width), for the wide-layout check at tap time.
    Q_PROPERTY(double realWidth MEMBER realWidth_ NOTIFY changed)
public:
    explicit NewsScreenModel(QObject* parent = nullptr);

    // For tests: the services to use instead of the window's.
    void setServices(NewsScreenServices services);

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] int revision() const { return revision_; }
    Q_INVOKABLE QString tr(const QString& key, const QJSValue& params = QJSValue()) const;
    [[nodiscard]] QString t(const QString& key) const;
    // t() as a function value (keys come back as they are before a table loads).
    [[nodiscard]] std::function<QString(const QString&, const QList<std::pair<QString, QString>>&)>
    translator() const;

signals:
    void changed();

protected:
    // Called once the services are known.
    virtual void attach() = 0;
    [[nodiscard]] bool wideLayout() const;
    [[nodiscard]] bool ready() const { return services_.list != nullptr; }

    NewsScreenServices services_;
    double realWidth_ = 0;

private:
    int revision_ = 0;
};

} // namespace tessaro
