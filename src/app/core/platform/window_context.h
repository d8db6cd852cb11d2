#pragma once

#include "core/platform/channel_endpoint.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/window_container.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace tessaro {

class NativeWindowSide;
class WindowHub;

// One window: its own QML engine, root window, container of long-lived
// objects and channels. Everything the window owns hangs off this object and
// ends with it.
//
// Three channel endpoints belong to a window:
// - inbox: the inter-window channels other windows call (WindowHub::invoke);
// - native side: "duredirod/…" channels the window's engine calls on its own
//   window (invokeNative), answered in process by NativeWindowSide;
// - engine side: what the engine answers when its native side calls back
//   (setNativeCallHandler), such as the close request of a guarded window.
class WindowContext : public QObject {
    Q_OBJECT
public:
    WindowContext(int id, QStringList args, const TessaroHost* host, WindowHub* hub = nullptr,
                  QObject* parent = nullptr);
    ~WindowContext() override;

    [[nodiscard]] int id() const { return id_; }
    [[nodiscard]] const QStringList& args() const { return args_; }
    // The argument text the window was created with ("" for the main window).
    [[nodiscard]] QString argumentText() const;
    [[nodiscard]] bool isMain() const { return args_.isEmpty(); }
    [[nodiscard]] WindowHub* hub() const { return hub_; }
    [[nodiscard]] QQmlEngine* engine() const { return engine_.get(); }
    [[nodiscard]] QQuickWindow* window() const { return window_; }
    [[nodiscard]] const PluginRegistry& plugins() const { return *plugins_; }
    [[nodiscard]] WindowContainer& container() { return *container_; }
    [[nodiscard]] bool isClosed() const { return closed_; }

    // The window whose engine this is (a QML singleton's create() finds its
    // window's container this way); null for an engine that is not a window's.
    [[nodiscard]] static WindowContext* of(const QJSEngine* engine);

    // Registers the host's plug-ins with this engine, then creates the root
    // window from a QML file of the App module. Returns an error text on failure.
    [[nodiscard]] QString loadRoot(const QString& qmlFile, const QVariantMap& properties = {});
    // Creates an item from a QML file of the App module inside the root
    // window's content, as the window's own child. Returns an error text on
    // failure (no root window, or the file's own errors).
    [[nodiscard]] QString loadIntoRoot(const QString& qmlFile);
    // Deletes the root window (if any), after taking this window's event
    // filter off it.
    void deleteRoot();

    // Inter-window channels this window answers ("tessaro/window/web" ...).
    void setChannelHandler(const QString& channel, ChannelHandler handler);
    void removeChannelHandler(const QString& channel);
    [[nodiscard]] ChannelEndpoint& inbox() { return *inbox_; }

    // Calls another window, with the time-out on this window's scheduler.
    QCoro::Task<QVariant> invokeWindow(int targetId, const QString& channel, const QString& method,
                                       const QVariant& args = {},
                                       std::optional<qint64> timeoutMs = std::nullopt);

    // Calls this window's native side; fails with NoHandler where a channel
    // has no native side in this window.
    QCoro::Task<QVariant> invokeNative(const QString& channel, const QString& method,
                                       const QVariant& args = {});
    // What the engine answers when the native side calls it on channel.
    void setNativeCallHandler(const QString& channel, ChannelHandler handler);
    [[nodiscard]] ChannelEndpoint& nativeEndpoint() { return *nativeEndpoint_; }
    [[nodiscard]] ChannelEndpoint& engineEndpoint() { return *engineEndpoint_; }

    // Ends the window's channels: every pending call to it fails with
    // ChannelUnregistered, and so does every later one. The hub calls this
    // when the window closes; the object itself goes on the next turn.
    void shutDown();

signals:
    // The root window was closed (the close went through, it was not held).
    void rootClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int id_;
    QStringList args_;
    const TessaroHost* host_;
    WindowHub* hub_;
    bool closed_ = false;
    std::unique_ptr<ChannelEndpoint> inbox_;
    std::unique_ptr<ChannelEndpoint> nativeEndpoint_;
    std::unique_ptr<ChannelEndpoint> engineEndpoint_;
    std::unique_ptr<WindowContainer> container_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<PluginRegistry> plugins_;
    std::unique_ptr<NativeWindowSide> native_;
    QPointer<QQuickWindow> window_;
};

} // namespace tessaro
