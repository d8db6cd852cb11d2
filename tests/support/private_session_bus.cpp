/*
 * Runs a dbus-daemon as a child process and points this process's session bus address at it; a
 * filled address_ also marks that start() has succeeded.
 */
#include "private_session_bus.h"

#include <QStandardPaths>

namespace tessaro::test {

bool PrivateSessionBus::start()
{
    if (!address_.isEmpty())
        return true;
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return false;
    // With --nofork the daemon stays the direct child, so the destructor's terminate() reaches it;
    // --print-address writes the address to standard output.
    daemon_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(10000))
        return false;
    // Output can come in pieces: wait for a whole line, or give up once 10 s bring nothing more.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty())
        return false;
    // Read by the first use of the session bus, which has not happened yet.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    return true;
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (daemon_.state() == QProcess::NotRunning)
        return;
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000))
        daemon_.kill();
}

} // namespace tessaro::test
