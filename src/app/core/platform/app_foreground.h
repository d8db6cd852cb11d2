#pragma once

#include "core/platform/provider.h"

#include <QObject>

namespace tessaro {

// Whether the application is in front. The new-message announcement chooses
// between an in-app alert and a system notification by it, and the system
// health check runs again each time it turns true.
class AppForeground : public QObject {
    Q_OBJECT
public:
    explicit AppForeground(bool initial = true, QObject* parent = nullptr);

    [[nodiscard]] bool state() const { return state_; }
    // Sets the state; nothing is signalled when it is already that.
    void update(bool inFront);

    // True when the application is active, or when there is no GUI
    // application to ask (the state is unknown).
    [[nodiscard]] static bool applicationInFront();
    // From now on the state follows the application's state changes (only
    // "active" counts as in front). Does nothing without a GUI application.
    void followApplicationState();

signals:
    void stateChanged(bool inFront);

private:
    bool state_;
};

extern const Provider<AppForeground> appForegroundProvider;

} // namespace tessaro
