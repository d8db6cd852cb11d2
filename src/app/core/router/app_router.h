#pragma once

#include "core/platform/provider.h"

#include <QString>

namespace tessaro {

// The window's navigation between pages, as far as the start-up uses it.
// Until the route table exists the window's router shows no page and
// navigates nowhere.
class AppRouter {
public:
    virtual ~AppRouter() = default;

    // The path of the page on top ("" while there is none).
    [[nodiscard]] virtual QString currentPath() const = 0;
    virtual void push(const QString& location) = 0;
};

class NoopAppRouter final : public AppRouter {
public:
    [[nodiscard]] QString currentPath() const override { return {}; }
    void push(const QString&) override {}
};

extern const Provider<AppRouter> appRouterProvider;

} // namespace tessaro
