#include "core/platform/plugin_registry.h"

#include "core/util/log.h"

#include <array>

namespace tessaro {
namespace {

// The plug-ins the host may name. On Linux their services are App's own and
// are created per window by the window's container, so registering one only
// records it; a name outside this list is a host/App mismatch worth a line.
constexpr std::array<QStringView, 19> kKnownPlugins = {
    u"background_audio", u"audio_session",   u"multi_window",   u"file_picker",
    u"file_selector",    u"push_core",       u"push_messaging", u"image_compress",
    u"local_notifications", u"webrtc",       u"gallery_saver",  u"audio_player",
    u"barcode_scanner",  u"audio_recorder",  u"preferences",    u"sqlite",
    u"url_launcher",     u"video_player",    u"webview",
};

} // namespace

PluginRegistry::PluginRegistry()
{
    c_.window = this;
    c_.registerPlugin = &PluginRegistry::registerThunk;
}

void PluginRegistry::runHostRegistration(const TessaroHost* host)
{
    if (!host || !host->registerPlugins)
        return;
    host->registerPlugins(host, &c_);
}

void PluginRegistry::registerThunk(TessaroPluginRegistry* self, const char* name)
{
    if (!self || !self->window || !name)
        return;
    static_cast<PluginRegistry*>(self->window)->registerPlugin(QString::fromUtf8(name));
}

void PluginRegistry::registerPlugin(const QString& name)
{
    if (std::find(kKnownPlugins.begin(), kKnownPlugins.end(), name) == kKnownPlugins.end()) {
        logEvent(logtag::window, QStringLiteral("不认识的插件，跳过：") + name);
        return;
    }
    if (registered_.contains(name))
        return;
    registered_.append(name);
}

} // namespace tessaro
