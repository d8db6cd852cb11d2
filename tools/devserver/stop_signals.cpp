/*
 * Moves stop signals out of the handler and into the Qt event loop through a socket pair, where
 * ordinary code may run. The application object must exist first, as it owns the notifier.
 */
#include "stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler only writes the signal's number here; the event loop
// reads it from the other end.
int stopSignalPipe[2] = {-1, -1};

void stopSignalHandler(int signal)
{
    // write is async-signal-safe, and one byte is enough for these signal numbers.
    const char number = char(signal);
    [[maybe_unused]] const auto written = ::write(stopSignalPipe[0], &number, 1);
}

} // namespace

void onStopSignals(std::function<void()> last)
{
    // On failure no handler is installed, so the signals keep their earlier effect and last() is
    // not run.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, stopSignalPipe) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(stopSignalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [last = std::move(last)] {
        char number = 0;
        if (::read(stopSignalPipe[1], &number, 1) != 1)
            return;
        last();
        // Restoring the default first makes raise end the process instead of entering the handler
        // again.
        std::signal(number, SIG_DFL);
        std::raise(number);
    });
    struct sigaction action = {};
    action.sa_handler = stopSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}
