#pragma once

#include "core/util/app_paths.h"
#include "tessaro_host_api.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class PreferenceBackend;
class Scheduler;
class SecretStore;
class WindowContainer;
class WindowContext;

// One open window as the multi-window service lists it.
struct WindowInfo {
    int id = 0;
    QString arguments;
    bool operator==(const WindowInfo&) const = default;
};

// Every window of the process, and the multi-window service between them:
// create a hidden child window from an argument text, list the windows with
// their argument texts, show or close one, and call a named channel of a
// window. The main window is created first and gets id 0.
//
// A channel call is delivered on a later turn of the event loop, its
// argument and reply are copied (only texts, numbers, bools, null, lists and
// maps cross), and it fails with a WindowChannelError: NoHandler (nobody
// answers that channel), ChannelUnregistered (the window is closed, or
// closes while the call is pending), Timeout (the caller's limit, on the
// caller's scheduler), NotImplemented (the receiver does not know the
// method), Failed (the receiver's handler failed).
class WindowHub : public QObject {
    Q_OBJECT
public:
    // Runs a new window's start (the App entry by default); 0 when the
    // window is up. A window that cannot start closes itself.
    using Entry = std::function<int(WindowContext&)>;
    // Called for every new window before anything reads its container.
    using WindowSetup = std::function<void(WindowContext&)>;

    explicit WindowHub(const TessaroHost* host, QObject* parent = nullptr);
    ~WindowHub() override;

    [[nodiscard]] const TessaroHost* host() const { return host_; }

    // A new window context for the entry arguments (no root window yet).
    WindowContext* createWindow(const QStringList& args);
    [[nodiscard]] QList<WindowContext*> windows() const { return windows_; }
    [[nodiscard]] WindowContext* mainWindow() const;
    [[nodiscard]] WindowContext* window(int id) const;

    // Creates a hidden child window that runs the entry with
    // {"multi_window", id, argumentText}. Returns its id, or -1 when the
    // window did not start (and is already closed again).
    int create(const QString& argumentText);
    [[nodiscard]] QList<WindowInfo> list() const;
    bool show(int id);
    // Ends the window: it leaves the list at once, every call pending on it
    // fails with ChannelUnregistered, and its objects go on the next turn.
    bool close(int id);

    QCoro::Task<QVariant> invoke(Scheduler& scheduler, int targetId, const QString& channel,
                                 const QString& method, const QVariant& args = {},
                                 std::optional<qint64> timeoutMs = std::nullopt);

    // The one preference store of the process, shared by every window's
    // facades; made on first use (the standard folders and the system
    // credential store), opened by the first window that needs it.
    PreferenceBackend& preferences();
    // The folders of this process's windows: the standard ones, or those that
    // setPreferenceSource named. Every file the windows write lies under them.
    [[nodiscard]] const AppPaths& paths();
    // Before the first preferences(): another folder, credential store (null:
    // none) and scheduler for the store, as tests need.
    void setPreferenceSource(const AppPaths& paths, std::shared_ptr<SecretStore> secrets,
                             Scheduler* scheduler);

    // True the first time key is claimed in this process (the hub's life),
    // false after: work that runs once per process, whatever window asks.
    bool claimOnce(const QString& key)
    {
        if (claimed_.contains(key))
            return false;
        claimed_.insert(key);
        return true;
    }

    void setEntry(Entry entry) { entry_ = std::move(entry); }
    void setWindowSetup(WindowSetup setup) { setup_ = std::move(setup); }

private:
    const TessaroHost* host_;
    int nextId_ = 0;
    QList<WindowContext*> windows_;
    Entry entry_;
    WindowSetup setup_;
    struct PreferenceSource {
        AppPaths paths;
        std::shared_ptr<SecretStore> secrets;
        Scheduler* scheduler = nullptr;
    };
    const PreferenceSource& preferenceSource();
    std::optional<PreferenceSource> preferenceSource_;
    std::unique_ptr<Scheduler> preferenceScheduler_;
    std::unique_ptr<PreferenceBackend> preferences_;
    QSet<QString> claimed_;
};

// The preference store of the process whose window owns this container.
// Throws std::logic_error for a container that belongs to no window.
[[nodiscard]] PreferenceBackend& preferencesOf(WindowContainer& container);

} // namespace tessaro
