// A burst into the open chat: the real main window (offscreen, software
// renderer, wide layout at 1200 x 800, in front, the new-message sound a
// fake that lasts 470 ms as the real one does) signed in against the fake
// messaging server with Bob's chat open. The server pushes Bob's messages
// all at once; timed from the first push to the state the user sees at the
// end: the chat's row shows the last message and no count (the open chat
// read everything). For 300 messages and for one; target: 300 within 2 s.
// The floor: the same frames pushed by the same server to a bare QWebSocket
// that parses each one, reads it as a message and inserts it into raw sqlite3
// in a transaction of its own, as the client stores each frame; in the same
// run. Medians of the runs.

#include "core/audio/audio_player_factory.h"
#include "core/platform/app_foreground.h"
#include "core/platform/window_context.h"
#include "data/db/message_rows.h"
#include "data/model/message.h"
#include "fake_audio_player.h"
#include "main_window_rig.h"
#include "offscreen_home.h"
#include "process_memory.h"
#include "qml_harness.h"
#include "raw_message_insert.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr qint64 kSoundMs = 470;
constexpr qint64 kLimitMs = 60'000;
constexpr double kTargetMs = 2'000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Bench {
    FakeAudioPlayerFactory audio;
    AppForeground inFront{true};
    MainWindowRig rig;
    QElapsedTimer clock;
    qint64 fakeAt = 0;
    qint64 soundFrom = -1;
    int round = 0;

    bool setUp()
    {
        rig.desktop = true;
        rig.windowSetup = [this](WindowContext& w) {
            if (!w.isMain())
                return;
            w.container().overrideInstance<AudioPlayerFactory>(audioPlayerFactoryProvider, audio);
            w.container().overrideInstance(appForegroundProvider, inFront);
        };
        rig.addPeople();
        return rig.chat.addFriends(rig.ann, rig.bob) &&
               rig.chat.openConversation(rig.ann, rig.bob) && rig.startBound(1200) &&
               rig.openChat(rig.bob);
    }

    // Turns the event loop until done() holds or the limit passed, the
    // window's fake time following real time and each sound ending kSoundMs
    // after it began; ms to done, or -1.
    double runUntil(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > kLimitMs)
                return -1;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const qint64 now = clock.elapsed();
            if (now > fakeAt) {
                rig.harness.scheduler().advance(now - fakeAt);
                fakeAt = now;
            }
            FakeAudioPlayer* sound = audio.created() ? audio.player(0) : nullptr;
            if (sound && sound->hasPlayback()) {
                if (soundFrom < 0)
                    soundFrom = now;
                else if (now - soundFrom >= kSoundMs) {
                    sound->complete();
                    soundFrom = -1;
                }
            }
        }
        return double(timer.nsecsElapsed()) / 1e6;
    }

    [[nodiscard]] bool shownRead(const QString& last) const
    {
        QQuickItem* tile =
            findItem(rig.window(), QStringLiteral("conversationTile_") + rig.bob);
        return tile && tile->property("preview").toString() == last &&
               tile->property("badge").toString() == u"space";
    }

    // n of Bob's messages pushed at once; ms to the row showing the last
    // one and no count, or -1. The frames Ann's window got, for the floor.
    double burst(int n, QStringList& frames)
    {
        const QList<int> connections = rig.session.connectionsOf(rig.ann);
        if (connections.size() != 1)
            return -1;
        const int sentBefore = int(rig.server.ws().sent(connections.first()).size());
        ++round;
        QString last;
        QElapsedTimer timer;
        timer.start();
        for (int i = 1; i <= n; ++i) {
            last = QStringLiteral("burst %1 message %2").arg(round).arg(i);
            if (!rig.chat.postMessage(rig.bob, rig.ann, last))
                return -1;
        }
        if (runUntil([&] { return shownRead(last); }) < 0)
            return -1;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        frames = rig.server.ws().sent(connections.first()).mid(sentBefore);
        // The reports and the sound end before the next run.
        runUntil([&] { return soundFrom < 0; });
        rig.settle();
        return frames.size() == n ? ms : -1;
    }
};

// The floor: the frames pushed at once to a bare QWebSocket that parses
// each, reads the message and inserts it in a transaction of its own; ms
// from the first push to the last insert, or -1.
double floorOf(FakeMessagingServer& server, const QStringList& frames, const QString& file)
{
    bench::RawFloor raw;
    raw.open(file);
    QWebSocket socket;
    int seen = 0;
    int stored = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        ++seen;
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        const QJsonObject data = frame.value(u"data").toObject();
        if (data.isEmpty())
            return;
        raw.insertAll({messageToCompanion(Message::fromServerJson(data, QStringLiteral("peer")))});
        ++stored;
    });
    const int connection = server.ws().connectionCount();
    socket.open(server.wsUrl());
    QElapsedTimer wait;
    wait.start();
    // Connected, with the server's "init" in.
    while (seen < 1 && wait.elapsed() < kLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QElapsedTimer timer;
    timer.start();
    for (const QString& frame : frames)
        server.ws().push(connection, frame);
    while (stored < frames.size() && timer.elapsed() < kLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    socket.close();
    raw.close();
    return stored == frames.size() ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    tessaro_host::tuneProcessMemory();
    useOffscreen();
    QApplication app(argc, argv);
    const int runs = countArgument(argc, argv, 3);

    QTemporaryDir folder;
    Bench bench;
    bench.clock.start();
    if (!folder.isValid() || !bench.setUp()) {
        std::fprintf(stderr, "the main window did not start with Bob's chat open\n");
        return 1;
    }
    std::printf("a burst pushed into the open chat, wide main window 1200 x 800 (offscreen), "
                "in front, a sound of %lld ms; median of %d runs\n",
                static_cast<long long>(kSoundMs), runs);
    bool met = true;
    int file = 0;
    for (const int n : {300, 1}) {
        std::vector<double> ours;
        std::vector<double> floors;
        for (int run = 0; run < runs; ++run) {
            QStringList frames;
            const double ms = bench.burst(n, frames);
            const double floor =
                ms < 0 ? -1
                       : floorOf(bench.rig.server, frames,
                                 folder.filePath(QStringLiteral("floor%1.sqlite").arg(++file)));
            if (ms < 0 || floor < 0) {
                std::fprintf(stderr, "run %d: the burst of %d did not end read\n", run + 1, n);
                return 1;
            }
            ours.push_back(ms);
            floors.push_back(floor);
        }
        std::printf("  %3d messages: %8.1f ms (", n, median(ours));
        for (size_t i = 0; i < ours.size(); ++i)
            std::printf("%s%.1f", i ? ", " : "", ours[i]);
        std::printf("), floor %.1f ms, %.2fx\n", median(floors), median(ours) / median(floors));
        if (n == 300) {
            met = median(ours) <= kTargetMs;
            std::printf("  target: 300 within %.0f ms: %s\n", kTargetMs, met ? "met" : "missed");
        }
    }
    bench.rig.stop();
    return 0;
}
