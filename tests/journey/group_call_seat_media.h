#pragma once

// What a journey's seat uses in a group call instead of its machine's
// devices and network: the microphone and screen the test gives, and
// connections on loopback whose sound goes to fakesinks.

#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/webrtc/media_source.h"
#include "domain/call/webrtc_call_media_engine.h"
#include "domain/group_call/sfu_media_providers.h"
#include "domain/group_call/webrtc_sfu_local_media.h"
#include "domain/group_call/webrtc_sfu_peer_connection.h"
#include "features/call/screen_share_picker.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QVariant>

#include <optional>

namespace tessaro::test::journey {

inline QCoro::Task<QJsonArray> noIceServers()
{
    co_return QJsonArray();
}

// The one screen a seat's picker lists; it has no thumbnail.
class OneScreen final : public ScreenShareSources {
public:
    QCoro::Task<QList<DesktopSource>> sources() override
    {
        co_return QList<DesktopSource>{
            {QStringLiteral("screen-0"), QStringLiteral("Screen"), DesktopSource::Kind::screen}};
    }
    QCoro::Task<QVariant> thumbnail(QString, QSize) override { co_return QVariant(); }
};

// A seat's group-call media. The sources are read at each capture, so a
// change here reaches the next one; every connection is noted.
struct GroupCallSeatMedia {
    MediaSourceSpec microphone = MediaSourceSpec::tone(440, 0.5);
    // What a share sends, whatever the picker chose; without it the picker
    // lists nothing to share.
    std::optional<MediaSourceSpec> screen;
    QList<QPointer<WebrtcSfuPeerConnection>> connections;

    // The seat's Seat::setUp.
    void install(WindowContext& w)
    {
        if (!w.isMain())
            return;
        WindowContainer& c = w.container();
        c.override<SfuLocalMedia>(sfuLocalMediaProvider, [this](WindowContainer&) {
            return std::make_unique<WebrtcSfuLocalMedia>([this] {
                CallMediaSources sources;
                sources.microphone = microphone;
                sources.computerSound.reset();
                sources.screen = [picture = screen](const std::optional<QString>&) { return picture; };
                return sources;
            });
        });
        if (screen)
            c.override<ScreenShareSources>(screenShareSourcesProvider, [](WindowContainer&) {
                return std::make_unique<OneScreen>();
            });
        c.override<SfuConnectionFactory>(sfuConnectionFactoryProvider, [this](WindowContainer& wc) {
            return std::make_unique<SfuConnectionFactory>(
                [this, &wc]() -> std::unique_ptr<SfuPeerConnection> {
                    WebrtcSfuConnectionOptions options;
                    options.iceServers = noIceServers;
                    options.trackOf = [&wc](const QString& name) {
                        return wc.read(sfuLocalMediaProvider).trackOf(name);
                    };
                    options.scheduler = &wc.read(schedulerProvider);
                    options.localAddresses = {QStringLiteral("127.0.0.1")};
                    options.audioOutput = QStringLiteral("fakesink");
                    auto connection = std::make_unique<WebrtcSfuPeerConnection>(options);
                    connections.append(connection.get());
                    return connection;
                });
        });
    }

    // The live side that publishes nothing.
    [[nodiscard]] WebrtcSfuPeerConnection* receiveSide() const
    {
        for (qsizetype i = connections.size() - 1; i >= 0; --i) {
            WebrtcSfuPeerConnection* c = connections[i];
            if (c && !c->isClosed() && c->publishedMids().isEmpty())
                return c;
        }
        return nullptr;
    }
    // Connections not yet closed.
    [[nodiscard]] int openConnections() const
    {
        int open = 0;
        for (const QPointer<WebrtcSfuPeerConnection>& c : connections)
            open += c && !c->isClosed() ? 1 : 0;
        return open;
    }
};

} // namespace tessaro::test::journey
