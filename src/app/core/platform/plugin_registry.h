#pragma once

#include "tessaro_host_api.h"

#include <QStringList>

namespace tessaro {

// App's side of the host's plug-in registration for one window's engine. The
// host names the plug-ins in its order; this class knows what each one means
// on Linux, where the platform services live in App itself.
class PluginRegistry {
public:
    PluginRegistry();

    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;

    // Hands the registry to the host, which calls back once per plug-in.
    void runHostRegistration(const TessaroHost* host);

    // The plug-ins registered with this engine, in registration order.
    [[nodiscard]] const QStringList& registered() const { return registered_; }

    void registerPlugin(const QString& name);

private:
    static void registerThunk(TessaroPluginRegistry* self, const char* name);

    TessaroPluginRegistry c_{};
    QStringList registered_;
};

} // namespace tessaro
