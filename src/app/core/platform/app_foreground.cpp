#include "core/platform/app_foreground.h"

#include "core/platform/window_container.h"

#include <QGuiApplication>

namespace tessaro {
namespace {

QGuiApplication* guiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

} // namespace

AppForeground::AppForeground(bool initial, QObject* parent) : QObject(parent), state_(initial) {}

void AppForeground::update(bool inFront)
{
    if (state_ == inFront)
        return;
    state_ = inFront;
    emit stateChanged(state_);
}

bool AppForeground::applicationInFront()
{
    const QGuiApplication* app = guiApplication();
    return !app || QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void AppForeground::followApplicationState()
{
    if (QGuiApplication* app = guiApplication())
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { update(state == Qt::ApplicationActive); });
}

// A window follows the application; a container on its own (unit tests) has
// no application state to follow and starts as "unknown", that is in front.
const Provider<AppForeground> appForegroundProvider{
    QStringLiteral("appForeground"), [](WindowContainer& c) {
        if (!c.context())
            return std::make_unique<AppForeground>(true);
        auto foreground = std::make_unique<AppForeground>(AppForeground::applicationInFront());
        foreground->followApplicationState();
        return foreground;
    }};

} // namespace tessaro
