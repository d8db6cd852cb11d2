#pragma once

#include "core/platform/window_channel_error.h"
#include "core/platform/window_hub.h"
#include "core/util/app_paths.h"
#include "fake_scheduler.h"
#include "fake_secret_store.h"

#include <QTemporaryDir>

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro {
class WindowContainer;
}

namespace tessaro::test {

// Marks the window of this container as running under tests (no desktop
// features, no desktop shell). The harness is the only place that does this;
// call it before anything reads the container.
void markUnderTests(WindowContainer& container);

// Runs queued events (deliveries, replies, deferred deletes) until done()
// holds; false when it still does not after many turns. Never sleeps.
bool runEventsUntil(const std::function<bool()>& done, int maxTurns = 1000);

// Runs one turn of the event loop; true when it found nothing to do for a
// millisecond of real time. A rig moves its fake time only on such turns, so
// a reply still travelling through another thread (the network's, the
// database's) is not overtaken by its own time-out on a loaded machine.
bool runTurnFoundQuiet();

// A window hub for tests: every window it creates runs under tests and
// reads "now" and its timers from the harness's fake clock and scheduler.
// Its preference store lives in a temporary folder (paths()) over a fake
// credential store (secrets()), both free to fill before the first window.
class WindowHarness {
public:
    WindowHarness();
    ~WindowHarness();
    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;

    [[nodiscard]] WindowHub& hub() { return *hub_; }
    [[nodiscard]] FakeClock& clock() { return clock_; }
    [[nodiscard]] FakeScheduler& scheduler() { return scheduler_; }
    [[nodiscard]] FakeSecretStore& secrets() { return *secrets_; }
    [[nodiscard]] const AppPaths& paths() const { return paths_; }

    // Runs further setup on every new window after the harness's own.
    void setWindowSetup(std::function<void(WindowContext&)> setup)
    {
        extraSetup_ = std::move(setup);
    }
    // Moves the fake time, then lets what it set off run.
    void advance(qint64 ms);

private:
    FakeClock clock_;
    FakeScheduler scheduler_{clock_};
    QTemporaryDir folder_;
    AppPaths paths_{AppPaths::under(folder_.path())};
    std::shared_ptr<FakeSecretStore> secrets_ = std::make_shared<FakeSecretStore>();
    std::function<void(WindowContext&)> extraSetup_;
    std::unique_ptr<WindowHub> hub_;
};

// Runs events until the main window's start-up has ended: its pages are in
// place of the splash (the root's `started`), or the error screen shows.
// False when neither comes.
bool waitForMainWindowStart(WindowContext* main, int maxTurns = 100000);

// A window of harness with its root but without its start: the native side
// is all there is. main: the main window, else a news child window.
WindowContext* openBareWindow(WindowHarness& harness, bool main);

// The outcome of a task, recorded as it settles.
template <typename T> struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::optional<WindowChannelError> channelError;
    QString otherError;

    [[nodiscard]] std::optional<WindowChannelError::Code> code() const
    {
        return channelError ? std::optional(channelError->code()) : std::nullopt;
    }
};

namespace detail {
template <typename T> QCoro::Task<> settleInto(std::shared_ptr<Outcome<T>> out, QCoro::Task<T> task)
{
    try {
        out->value = co_await std::move(task);
    } catch (const WindowChannelError& e) {
        out->channelError = e;
    } catch (const std::exception& e) {
        out->otherError = QString::fromUtf8(e.what());
    }
    out->done = true;
}
} // namespace detail

// Starts watching task; the outcome fills in when it settles.
template <typename T> std::shared_ptr<Outcome<T>> settle(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    detail::settleInto<T>(out, std::move(task));
    return out;
}

} // namespace tessaro::test
