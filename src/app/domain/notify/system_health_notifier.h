#pragma once

#include "core/platform/provider.h"
#include "domain/notify/system_health.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace tessaro {

class AppForeground;
class BackgroundHealth;

// The health state behind the home shell's banner. Checked when made and
// again each time the application comes to the front (the user may have
// changed the system settings meanwhile).
class SystemHealthNotifier : public QObject {
    Q_OBJECT
    // The hint's name; "none" (nothing to show) also while the first check runs.
    Q_PROPERTY(QString hint READ hintName NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
public:
    SystemHealthNotifier(AppForeground& foreground, BackgroundHealth& health,
                         QObject* parent = nullptr);

    // Nothing until the first check has answered, or after a failed one.
    [[nodiscard]] const std::optional<SystemHealth>& state() const { return state_; }
    // The failure of the last check, empty when it answered.
    [[nodiscard]] const QString& error() const { return error_; }
    [[nodiscard]] bool refreshing() const { return refreshing_; }
    [[nodiscard]] QString hintName() const;

    // Checks again and publishes the result; does nothing while a refresh runs.
    QCoro::Task<> refresh();
    // Asks the background-health service to fix what the current hint names.
    Q_INVOKABLE void fixHint();

signals:
    void changed();

private:
    QCoro::Task<SystemHealth> check();
    QCoro::Task<> publishCheck();

    AppForeground& foreground_;
    BackgroundHealth& health_;
    std::optional<SystemHealth> state_;
    QString error_;
    bool refreshing_ = false;
};

extern const Provider<SystemHealthNotifier> systemHealthProvider;

} // namespace tessaro
