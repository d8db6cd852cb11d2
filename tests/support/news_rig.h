#pragma once

#include "core/config/service_settings.h"
#include "data/news/news_repository.h"
#include "fake_messaging_server.h"
#include "fake_news_sites.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QTest>

#include <memory>

namespace tessaro::test {

// A news repository of one window over the fake news sites, a preference
// store in a temporary folder and fake time.
struct NewsRig {
    static constexpr qint64 kNowMs = 1'714'552'200'000; // 2024-05-01 08:30 UTC

    PreferenceFixture prefs;
    // The network's time (time-outs, retries), apart from the store's own.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::unique_ptr<CredentialStore> store;
    FakeMessagingServer server;
    std::unique_ptr<FakeNewsSites> sites;
    std::unique_ptr<NewsRepository> repository;

    NewsRig()
    {
        prefs.clock.setNowMs(kNowMs);
        clock.setNowMs(kNowMs);
        store = prefs.openWindow();
        if (!server.start())
            qFatal("the fake news server did not start");
        sites = std::make_unique<FakeNewsSites>(server, kNowMs);
        ServiceSettings settings = ServiceSettings::buildDefaults();
        settings.newsFeedUrls = sites->feedUrls();
        repository = std::make_unique<NewsRepository>(*store, clock, scheduler,
                                                      newsFeedsFrom(settings));
    }

    // Turns the event loop and lets preference writes finish until done()
    // holds; false when it does not within a few seconds of real time.
    template <typename Done> bool runUntil(Done done)
    {
        QDeadlineTimer deadline(10'000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            prefs.settle();
        }
        return true;
    }

    template <typename T> T finish(QCoro::Task<T> task)
    {
        TaskProbe<T> probe(std::move(task));
        if (!runUntil([&] { return probe.done(); }))
            qFatal("a news task did not finish");
        if constexpr (!std::is_void_v<T>)
            return probe.value();
    }
};

// Everything one fetch stream delivered.
struct StreamRecord {
    QList<NewsFetchResult> frames;
    QString error;
    bool done = false;

    void follow(const std::shared_ptr<NewsFetchStream>& stream)
    {
        stream->listen({[this](const NewsFetchResult& f) { frames.append(f); },
                        [this](std::exception_ptr e) {
                            try {
                                std::rethrow_exception(e);
                            } catch (const std::exception& x) {
                                error = QString::fromUtf8(x.what());
                            }
                        },
                        [this] { done = true; }});
    }
};

} // namespace tessaro::test
