#pragma once

#include <QProcess>
#include <QString>

namespace tessaro::test {

// A session bus of the test process's own (dbus-daemon), made the process's
// session bus: start() must run before anything in the process first uses
// the session bus. Without dbus-daemon start() answers false, and the test
// fails rather than skips: scripts/setup installs it.
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool start();
    // The bus's address, empty until it started.
    [[nodiscard]] const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

} // namespace tessaro::test
