#pragma once

#include "core/platform/provider.h"

#include <QObject>

namespace tessaro {

// What the router needs to know of the session to pick a page: whether its
// start-up is complete and whether someone is signed in. Kept current from
// every session change; it notifies only when one of the two changes.
class SessionGuard final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY changed)
public:
    explicit SessionGuard(QObject* parent = nullptr) : QObject(parent) {}

    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] bool loggedIn() const { return loggedIn_; }

    void update(bool loggedIn, bool ready);

signals:
    void changed();

private:
    bool ready_ = false;
    bool loggedIn_ = false;
};

extern const Provider<SessionGuard> sessionGuardProvider;

} // namespace tessaro
