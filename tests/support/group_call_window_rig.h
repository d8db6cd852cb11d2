#pragma once

#include "fake_sfu_local_media.h"
#include "fake_sfu_peer_connection.h"
#include "fake_sfu_state.h"
#include "main_window_rig.h"
#include "qml_harness.h"

#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/util/spawn.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "domain/group_call/sfu_media_providers.h"

#include <algorithm>

namespace tessaro::test {

// The real main window whose group calls run over the fake server's SFU
// with scripted connections and local media.
struct GroupCallWindowRig : MainWindowRig {
    FakeSfuState sfu{server, session, harness.clock()};
    FakeSfuLocalMedia media;
    FakeSfuConnections connections{[this](const QString& name) { return media.trackOf(name); },
                                   &harness.scheduler()};

    bool open(int width)
    {
        useFakeMedia();
        return start(true, width) && settleOn(QStringLiteral("/"));
    }
    // The same, the window bound and its first catch-up over, so a chat of
    // the server's opens.
    bool openBound(int width)
    {
        useFakeMedia();
        return startBound(width);
    }

    void useFakeMedia()
    {
        windowSetup = [this](WindowContext& w) {
            WindowContainer& c = w.container();
            c.overrideInstance<SfuLocalMedia>(sfuLocalMediaProvider, media);
            c.override<SfuConnectionFactory>(sfuConnectionFactoryProvider, [this](WindowContainer&) {
                return std::make_unique<SfuConnectionFactory>(connections.factory());
            });
        };
    }

    [[nodiscard]] GroupCallSessionHost& host() const
    {
        return main->container().read(groupCallSessionProvider);
    }

    // The user's call in that group, joined, its page not shown: the pill
    // over the window.
    bool runCall(const QString& conversationId, const QString& name)
    {
        spawn(host().join(conversationId, name), QStringLiteral("test"));
        return runUntil([&] {
            GroupCallSession* s = host().current();
            return s && s->view().phase == SfuRoomPhase::joined &&
                   findShownItem(window(), QStringLiteral("groupCallMiniBar"));
        }, 20000);
    }

    // Whether the SFU counts the signed-in user in that room ("g1").
    [[nodiscard]] bool inRoom(const QString& room) const
    {
        const auto held = sfu.room(room);
        return held && std::any_of(held->members.cbegin(), held->members.cend(),
                                   [&](const FakeSfuState::Member& m) { return m.userId == userId; });
    }
};

} // namespace tessaro::test
