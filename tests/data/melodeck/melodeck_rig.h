#pragma once

#include "core/store/melodeck_store.h"
#include "data/melodeck/melodeck_api.h"
#include "data/melodeck/melodeck_client.h"
#include "data/melodeck/melodeck_repository.h"
#include "fake_melodeck_service.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QTest>

#include <memory>

namespace tessaro::test {

// The music side of one window over the fake music service: an open music
// store, a client with its own fake time (its time-outs run only when a test
// advances it), the API and the repository.
struct MelodeckRig {
    PreferenceFixture prefs;
    std::unique_ptr<MelodeckStore> store;
    FakeClock netClock;
    FakeScheduler netScheduler{netClock};
    FakeMessagingServer server;
    FakeMelodeckService service{server};
    std::unique_ptr<MelodeckClient> client;
    std::unique_ptr<MelodeckApi> api;
    std::unique_ptr<MelodeckRepository> repository;

    MelodeckRig()
    {
        if (!server.start())
            QTest::qFail("the fake music service did not start", __FILE__, __LINE__);
        prefs.openBackend();
        store = std::make_unique<MelodeckStore>(prefs.backend(), prefs.clock);
        TaskProbe<> init(store->init());
        client = std::make_unique<MelodeckClient>(*store, netScheduler, service.origin());
        api = std::make_unique<MelodeckApi>(*client);
        repository = std::make_unique<MelodeckRepository>(*api, *store);
    }

    // One turn of the preference store's writes, for conditions that wait on them.
    bool pump()
    {
        prefs.settle();
        return true;
    }

    // Turns the event loop (and the store's writes) until the task ended.
    template <typename T> bool settle(const TaskProbe<T>& probe)
    {
        return QTest::qWaitFor([&] { return pump() && probe.done(); });
    }
};

} // namespace tessaro::test
