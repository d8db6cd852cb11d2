/*
 * Holds the list of open windows, makes and closes them, routes channel calls between them, and
 * lends them all one preference store built on first use. createWindow puts a context on the list;
 * close takes it off at once but deletes it on a later turn, so for a while it is only a child
 * object of the hub. Ids count up and are not reused, so looking up a closed window finds nothing.
 * setPreferenceSource has to come before the first preferences() call.
 */
#include "core/platform/window_hub.h"

#include "core/platform/window_channel_error.h"
#include "core/platform/window_context.h"
#include "core/platform/window_entry.h"
#include "core/util/scheduler.h"
#include "core/store/keychain_secret_store.h"
#include "core/store/preference_backend.h"

#include <QPointer>

#include <stdexcept>

namespace tessaro {

WindowHub::WindowHub(const TessaroHost* host, QObject* parent)
    : QObject(parent), host_(host), entry_(&runWindow)
{}

WindowHub::~WindowHub()
{
    // Newest first, so child windows end before the main window; then the
    // windows already closed and still waiting for their turn to go.
    while (!windows_.isEmpty())
        delete windows_.takeLast();
    // close() queues its deletion on this hub, and a queued call is dropped when its receiver
    // goes. Left to the QObject destructor, these contexts would outlive preferences_.
    qDeleteAll(findChildren<WindowContext*>(Qt::FindDirectChildrenOnly));
    // The windows' stores used it up to here.
    preferences_.reset();
}

const WindowHub::PreferenceSource& WindowHub::preferenceSource()
{
    if (!preferenceSource_) {
        const AppPaths paths = AppPaths::standard();
        // An XDG_CONFIG_HOME that is set but empty counts as the usual location, like one that is
        // not set.
        const bool usualLocation = qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME");
        preferenceSource_ = PreferenceSource{
            paths,
            std::make_shared<KeychainSecretStore>(keychainServiceFor(paths.config(), usualLocation)),
            nullptr};
    }
    return *preferenceSource_;
}

const AppPaths& WindowHub::paths()
{
    return preferenceSource().paths;
}

PreferenceBackend& WindowHub::preferences()
{
    if (preferences_)
        return *preferences_;
    const PreferenceSource& source = preferenceSource();
    Scheduler* scheduler = source.scheduler;
    if (!scheduler) {
        // The backend is handed a plain reference, so the hub keeps this scheduler in a member
        // that is destroyed after preferences_.
        preferenceScheduler_ = std::make_unique<TimerScheduler>();
        scheduler = preferenceScheduler_.get();
    }
    preferences_ = std::make_unique<PreferenceBackend>(source.paths, *scheduler, source.secrets);
    return *preferences_;
}

void WindowHub::setPreferenceSource(const AppPaths& paths, std::shared_ptr<SecretStore> secrets,
                                    Scheduler* scheduler)
{
    // Only a store already built blocks the change; a source that paths() filled in earlier is
    // replaced.
    if (preferences_)
        throw std::logic_error("the preference store is already in use");
    preferenceSource_ = PreferenceSource{paths, std::move(secrets), scheduler};
}

PreferenceBackend& preferencesOf(WindowContainer& container)
{
    WindowContext* context = container.context();
    if (!context || !context->hub())
        throw std::logic_error("a store of a container without a window needs an override");
    return context->hub()->preferences();
}

WindowContext* WindowHub::createWindow(const QStringList& args)
{
    auto* context = new WindowContext(nextId_++, args, host_, this, this);
    windows_.append(context);
    connect(context, &QObject::destroyed, this, [this, context] { windows_.removeOne(context); });
    // Captures the id, not the pointer: if the window has left the list by then, close() finds
    // nothing and returns false.
    connect(context, &WindowContext::rootClosed, this, [this, id = context->id()] { close(id); });
    if (setup_)
        setup_(*context);
    return context;
}

WindowContext* WindowHub::mainWindow() const
{
    for (auto* w : windows_)
        if (w->isMain())
            return w;
    return nullptr;
}

WindowContext* WindowHub::window(int id) const
{
    for (auto* w : windows_)
        if (w->id() == id)
            return w;
    return nullptr;
}

int WindowHub::create(const QString& argumentText)
{
    // Read ahead because the arguments must carry the id that createWindow is about to take: with
    // nextId_ at 3, the window gets id 3 and the arguments {"multi_window", "3", argumentText}.
    const int id = nextId_;
    WindowContext* context =
        createWindow({QStringLiteral("multi_window"), QString::number(id), argumentText});
    const int rc = entry_ ? entry_(*context) : 1;
    // The entry may return 0 and still have closed its window, so the id is looked up again and
    // context is not touched. Without an entry, rc is 1 and the window is closed.
    if (rc != 0 || !window(id)) {
        close(id);
        return -1;
    }
    return id;
}

QList<WindowInfo> WindowHub::list() const
{
    QList<WindowInfo> out;
    out.reserve(windows_.size());
    for (auto* w : windows_)
        out.append({w->id(), w->argumentText()});
    return out;
}

bool WindowHub::show(int id)
{
    WindowContext* context = window(id);
    if (!context || !context->window())
        return false;
    context->window()->show();
    context->window()->raise();
    context->window()->requestActivate();
    return true;
}

bool WindowHub::close(int id)
{
    WindowContext* context = window(id);
    if (!context)
        return false;
    // Off the list first, so a nested close(id) set off by root->close() returns false. shutDown()
    // must also precede root->close(): once the context is closed, its event filter no longer lets
    // the native side hold the Close event.
    windows_.removeOne(context);
    context->shutDown();
    // A real close, so that the application ends with its last window.
    if (QQuickWindow* root = context->window())
        root->close();
    // Deleted on a later turn (the close may come from one of the window's
    // own handlers), and not as a deferred deletion: its teardown runs the
    // deletions its window schedules, and must never run into its own.
    QMetaObject::invokeMethod(
        this, [context = QPointer<WindowContext>(context)] { delete context.data(); },
        Qt::QueuedConnection);
    return true;
}

QCoro::Task<QVariant> WindowHub::invoke(Scheduler& scheduler, int targetId, const QString& channel,
                                        const QString& method, const QVariant& args,
                                        std::optional<qint64> timeoutMs)
{
    WindowContext* target = window(targetId);
    // As this is a coroutine, the exception is kept in the returned task and reaches the caller at
    // its co_await.
    if (!target)
        throw WindowChannelError(
            WindowChannelError::Code::ChannelUnregistered,
            QStringLiteral("窗口 %1 已经关闭，%2 不再应答").arg(targetId).arg(channel));
    QCoro::Task<QVariant> call =
        target->inbox().call(channel, method, args, &scheduler, timeoutMs.value_or(0));
    co_return co_await std::move(call);
}

} // namespace tessaro
