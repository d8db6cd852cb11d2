#pragma once

#include "core/ui/window_screen_model.h"
#include "core/util/scheduler.h"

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
class NewsScreenModel : public WindowScreenModel {
    Q_OBJECT
    // The real window width (Window.width), for the wide-layout check at tap time.
    Q_PROPERTY(double realWidth MEMBER realWidth_ NOTIFY changed)
public:
    explicit NewsScreenModel(QObject* parent = nullptr);

    // For tests: the services to use instead of the window's.
    void setServices(NewsScreenServices services);

protected:
    // Called once the services are known.
    virtual void attach() = 0;
    [[nodiscard]] bool wideLayout() const;
    [[nodiscard]] bool ready() const { return services_.list != nullptr; }
    [[nodiscard]] bool bound() const override { return ready(); }
    void bindWindow(WindowContainer& container) override;

    NewsScreenServices services_;
    double realWidth_ = 0;
};

} // namespace tessaro
