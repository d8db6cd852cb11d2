/*
 * Connects the WebRTC side of a group call to the window's providers. sfuIceServers joins the
 * site's ICE list with fetched TURN servers, and the factory provider passes it on as a callback,
 * along with the track lookup and media options. The callbacks hold the container by reference, so
 * it must outlive whatever may still call them.
 */
#include "domain/group_call/webrtc_sfu_connection_factory.h"

#include "core/platform/window_container.h"
#include "core/store/session_store.h"
#include "core/util/log.h"
#include "domain/call/call_media_config.h"
#include "domain/call/turn_credential_service.h"
#include "domain/group_call/sfu_media_providers.h"
#include "domain/group_call/webrtc_sfu_local_media.h"

#include <QJsonValue>

namespace tessaro {

// Both parameters are taken by value so that the coroutine frame owns them across the suspension;
// a reference to the caller's temporary lambda would dangle.
QCoro::Task<QJsonArray> sfuIceServers(QJsonArray site,
                                      std::function<QCoro::Task<QJsonArray>()> turn)
{
    if (!turn)
        co_return site;
    QJsonArray turnServers;
    // A failed fetch costs only the TURN servers: the site's list is returned as it came, and the
    // caller sees no exception.
    try {
        turnServers = co_await turn();
    } catch (const std::exception& e) {
        // The error text names the request, never the accounts.
        logEvent(u"[群通话]",
                 QStringLiteral("取 TURN 凭据失败（只用 STUN）：") + QString::fromUtf8(e.what()));
        co_return site;
    }
    for (const QJsonValue& entry : std::as_const(turnServers))
        site.append(entry);
    co_return site;
}

const Provider<SfuLocalMedia> sfuLocalMediaProvider{
    QStringLiteral("sfuLocalMedia"), [](WindowContainer& c) -> std::unique_ptr<SfuLocalMedia> {
        // Test sources only where the settings ask for them, read at each capture.
        return std::make_unique<WebrtcSfuLocalMedia>(
            [&c] { return callMediaOptionsOf(c).sources; });
    }};

const Provider<SfuConnectionFactory> sfuConnectionFactoryProvider{
    QStringLiteral("sfuConnectionFactory"), [](WindowContainer& c) {
        // Each call reads the media options anew. Scheduler, addresses and audio output are fixed
        // in the result, while ICE servers and tracks are looked up only when their callbacks run.
        WebrtcSfuConnectionFactory factory([&c] {
            const WebrtcCallMediaOptions media = callMediaOptionsOf(c);
            WebrtcSfuConnectionOptions options;
            // Not a coroutine itself: the settings are read during the call, and the returned task
            // keeps its own copy of the site list, so nothing depends on this lambda's locals.
            options.iceServers = [&c]() -> QCoro::Task<QJsonArray> {
                // The chat settings as they are when the connection is made.
                const QJsonArray site = CallMediaConfig::iceServers(
                    c.read(sessionStoreProvider).state().config.chatInfo,
                    c.read(builtInStunProvider));
                return sfuIceServers(
                    site, [&c] { return c.read(turnCredentialServiceProvider).iceServers(); });
            };
            options.trackOf = [&c](const QString& name) {
                return c.read(sfuLocalMediaProvider).trackOf(name);
            };
            options.scheduler = media.scheduler;
            options.localAddresses = media.localAddresses;
            options.audioOutput = media.audioOutput;
            return options;
        });
        return std::make_unique<SfuConnectionFactory>(std::move(factory));
    }};

} // namespace tessaro
