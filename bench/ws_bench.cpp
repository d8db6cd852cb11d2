// "simple" message frames pushed by the fake messaging server over a loopback
// WebSocket: the rate at which they reach a handler through WsClient, WsService
// and WsRouter, beside the floor: the same frames received by a bare QWebSocket
// that parses each one's JSON, in the same run. Median of several runs of 10,000 frames each (the count and
// the runs can be given as arguments).

#include "core/util/clock.h"
#include "core/util/scheduler.h"
#include "core/ws/ws_client.h"
#include "core/ws/ws_service.h"
#include "fake_messaging_server.h"
#include "preference_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tessaro;
using tessaro::test::FakeMessagingServer;
using tessaro::test::PreferenceFixture;

namespace {

constexpr int kWaitMs = 120'000;

QStringList simpleFrames(int count)
{
    QStringList frames;
    frames.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QJsonObject message{
            {"id", 100'000 + i},
            {"msg_id", QStringLiteral("m-%1").arg(i)},
            {"type", "text"},
            {"content", QStringLiteral("message number %1 with a little text in it").arg(i)},
            {"sendTime", 1'700'000'000'000LL + i},
            {"status", "sent"},
            {"is_group", 0},
            {"toContactId", "7"},
            {"fromUser", QJsonObject{{"id", "9"}, {"displayName", "Bob"}, {"avatar", ""}}},
            {"extends", QJsonObject{}},
        };
        frames << QString::fromUtf8(
            QJsonDocument(QJsonObject{{"type", "simple"}, {"data", message}})
                .toJson(QJsonDocument::Compact));
    }
    return frames;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Counts arrivals and ends the timed wait at the last one, so the measure is
// not rounded up to the polling steps of a wait loop.
struct Counter {
    int count = 0;
    int target = -1;
    QEventLoop* loop = nullptr;

    void hit()
    {
        if (++count == target && loop)
            loop->quit();
    }
};

// Pushes every frame on the connection and runs the event loop until the
// counter has seen them all; returns frames per second, or -1 when they did
// not all arrive in time.
double pushAndTime(FakeMessagingServer& server, int connection, const QStringList& frames,
                   Counter& counter)
{
    QEventLoop loop;
    counter.target = counter.count + int(frames.size());
    counter.loop = &loop;
    QTimer::singleShot(kWaitMs, &loop, [&loop] { loop.exit(1); });
    QElapsedTimer timer;
    timer.start();
    for (const QString& frame : frames)
        server.ws().push(connection, frame);
    const bool complete = counter.count >= counter.target || loop.exec() == 0;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    counter.loop = nullptr;
    return complete ? frames.size() / seconds : -1;
}

// The floor: a bare QWebSocket that parses each message's JSON, as any
// reader of the frames must, and counts the objects with a type.
double bareRate(FakeMessagingServer& server, const QStringList& frames)
{
    QWebSocket socket;
    Counter counter;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&counter](const QString& text) {
                         const QJsonDocument frame = QJsonDocument::fromJson(text.toUtf8());
                         if (frame.isObject() && frame.object().contains(u"type"))
                             counter.hit();
                     });
    const int connection = server.ws().connectionCount();
    socket.open(server.wsUrl());
    // Connected, with the server's "init" in.
    if (!QTest::qWaitFor([&] { return counter.count >= 1; }, kWaitMs))
        return -1;
    const double rate = pushAndTime(server, connection, frames, counter);
    socket.close();
    return rate;
}

// Ours: the window's service with a "simple" handler that counts the frames.
double routedRate(FakeMessagingServer& server, CredentialStore& store, const QStringList& frames)
{
    SystemClock clock;
    TimerScheduler scheduler;
    WsClient client(server.wsUrl().toString(), scheduler, clock);
    WsService service(client, store);
    Counter counter;
    service.router().registerHandler("simple", [&counter](WsEvent) -> QCoro::Task<> {
        counter.hit();
        co_return;
    });
    const int connection = server.ws().connectionCount();
    service.start();
    if (!QTest::qWaitFor([&] { return store.clientId().has_value() && service.isConnected(); },
                         kWaitMs))
        return -1;
    const double rate = pushAndTime(server, connection, frames, counter);
    client.dispose();
    return rate;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10'000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    FakeMessagingServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the fake server did not start\n");
        return 1;
    }
    PreferenceFixture prefs;
    const auto store = prefs.openWindow();
    const QStringList frames = simpleFrames(count);

    std::vector<double> bare;
    std::vector<double> routed;
    for (int run = 0; run < runs; ++run) {
        // Alternate the order so neither path always runs on a warmer machine.
        if (run % 2 == 0) {
            bare.push_back(bareRate(server, frames));
            routed.push_back(routedRate(server, *store, frames));
        } else {
            routed.push_back(routedRate(server, *store, frames));
            bare.push_back(bareRate(server, frames));
        }
        if (bare.back() < 0 || routed.back() < 0) {
            std::fprintf(stderr, "frames were lost in run %d\n", run + 1);
            return 1;
        }
    }
    const double floor = median(bare);
    const double ours = median(routed);
    std::printf("%d \"simple\" frames, median of %d runs\n", count, runs);
    std::printf("  bare QWebSocket (floor):      %10.0f frames/s\n", floor);
    std::printf("  WsClient -> WsRouter handler: %10.0f frames/s  (%.0f%% of the floor)\n", ours,
                100.0 * ours / floor);
    return 0;
}
