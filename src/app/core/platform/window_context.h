#pragma once

#include "core/platform/plugin_registry.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QQmlEngine;

namespace tessaro {

// One window: its own QML engine and root window. Everything the window owns
// hangs off this object and ends with it.
class WindowContext : public QObject {
    Q_OBJECT
public:
    WindowContext(int id, QStringList args, const TessaroHost* host, QObject* parent = nullptr);
    ~WindowContext() override;

    [[nodiscard]] int id() const { return id_; }
    [[nodiscard]] const QStringList& args() const { return args_; }
    [[nodiscard]] bool isMain() const { return args_.isEmpty(); }
    [[nodiscard]] QQmlEngine* engine() const { return engine_.get(); }
    [[nodiscard]] QQuickWindow* window() const { return window_; }
    [[nodiscard]] const PluginRegistry& plugins() const { return *plugins_; }

    // Registers the host's plug-ins with this engine, then creates the root
    // window from a QML file of the App module. Returns an error text on failure.
    [[nodiscard]] QString loadRoot(const QString& qmlFile, const QVariantMap& properties = {});

private:
    int id_;
    QStringList args_;
    const TessaroHost* host_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<PluginRegistry> plugins_;
    QPointer<QQuickWindow> window_;
};

} // namespace tessaro
