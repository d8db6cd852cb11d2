// Main-thread stalls while work arrives: the real main window (offscreen,
// software renderer, wide layout at 1200 x 800) signed in against the fake
// messaging server, showing the conversation list and an open chat of
// 100,000 stored messages, with a small animation running on top. Measured on
// the main thread while
//   (a) a catch-up of 50 conversations x 200 missed messages runs,
//   (b) 2,000 incoming messages into 50 conversations arrive over the socket
//       within one second (and the same burst again with 1,000 bad frames
//       mixed in: malformed, without data, for no conversation),
//   (c) the open chat is scrolled from its newest message to 5,000 back at a
//       fixed speed in rows per second (the first argument after the runs).
// Two measures in each: the lateness of a 1 ms timer (how long the thread
// was busy beyond its millisecond) and the gaps between frames the window
// swapped. The floor is the same window idle with the same animation,
// measured in the same run. Each prints its longest, 99th percentile and
// the count over 16 ms; medians of the runs. Pin it to two cores or more
// (taskset), so that work moved off the main thread shows.

#include "core/platform/window_context.h"
#include "process_memory.h"
#include "core/router/app_router.h"
#include "data/db/app_database.h"
#include "data/db/message_dao.h"
#include "data/model/message.h"
#include "core/audio/audio_player_factory.h"
#include "data/repo/message_repository.h"
#include "domain/chat/chat_sync_service.h"
#include "domain/chat/live_chat_sync_service.h"
#include "fake_audio_player.h"
#include "features/chat/chat_view_model.h"
#include "main_thread_probe.h"
#include "main_window_rig.h"
#include "offscreen_home.h"
#include "qml_harness.h"
#include "task_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr int kHistory = 100'000;
constexpr int kPeers = 50;
constexpr int kMissed = 200;
constexpr int kBurst = 2'000;
constexpr int kBadFrames = 1'000;
constexpr int kScrollRows = 5'000;
constexpr qint64 kFloorMs = 2'000;

const char* const kSpinner = R"QML(
import QtQuick
Item {
    anchors.fill: parent
    z: 10000
    property alias veil: veil.visible
    Rectangle {
        width: 40; height: 40; x: 4; y: 4; color: "#FF3D7EFF"
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
    }
    // All but clear over the whole window, and changing at every frame while
    // shown: the renderer draws everything under it again, so the window
    // costs what drawing all of it costs, with nothing else changing.
    Rectangle {
        id: veil
        anchors.fill: parent
        visible: false
        color: "#02000000"
        NumberAnimation on opacity {
            running: veil.visible
            from: 0.5; to: 1; duration: 1000; loops: Animation.Infinite
        }
    }
}
)QML";

// Stores n messages of from to Ann at once, read, as if read before: a
// second apart, the last one a second ago. The window's clock stays where
// it is (its connection's heartbeat follows it).
bool storeRead(MainWindowRig& rig, const QString& from, int n)
{
    QList<Message> stored;
    FakeChatState::Post post;
    post.push = false;
    const qint64 now = rig.harness.clock().nowMs();
    for (int i = 0; i < n; ++i) {
        post.sendTime = now - qint64(n - i) * 1000;
        const auto m = rig.chat.postMessage(from, rig.ann, QStringLiteral("m%1").arg(i + 1), post);
        if (!m)
            return false;
        Message message = Message::fromServerJson(rig.chat.messageMap(*m, rig.ann), from);
        message.isRead = 1;
        stored.append(message);
    }
    AppDatabase& db = rig.main->container().read(appDatabaseProvider);
    auto fill = TaskProbe(MessageDao::upsertMessages(db, stored));
    return rig.runUntil([&] { return fill.done(); }) && fill.value().inserted() == n;
}

struct Bench {
    // The new-message sound plays nothing and ends at once: this machine has
    // no sound device, and a media stack failing to open one would be
    // measured instead.
    FakeAudioPlayerFactory audio;
    MainWindowRig rig;
    QStringList peers; // bob first: his is the open chat
    std::unique_ptr<QObject> spinner;
    std::unique_ptr<Probe> probe;
    int rowsPerSecond = 1'000;
    int round = 0;
    qint64 lastTime = 0;

    // Times for new messages: now, a millisecond apart, never moving the
    // window's clock.
    qint64 nextTime()
    {
        lastTime = std::max(lastTime + 1, rig.harness.clock().nowMs());
        return lastTime;
    }

    bool setUp()
    {
        rig.addPeople();
        rig.desktop = true;
        audio.completePlaysAtOnce(true);
        rig.windowSetup = [this](WindowContext& w) {
            w.container().overrideInstance<AudioPlayerFactory>(audioPlayerFactoryProvider, audio);
        };
        peers.append(rig.bob);
        for (int i = 1; i < kPeers; ++i)
            peers.append(rig.session.addUser(QStringLiteral("peer%1").arg(i), QStringLiteral("pw"),
                                             QStringLiteral("Peer %1").arg(i)));
        for (const QString& peer : peers) {
            if (!rig.chat.addFriends(rig.ann, peer) || !rig.chat.openConversation(rig.ann, peer))
                return false;
        }
        // One message in each, brought in by the first catch-up.
        FakeChatState::Post post;
        post.push = false;
        for (const QString& peer : peers) {
            rig.harness.clock().setNowMs(rig.harness.clock().nowMs() + 1000);
            rig.chat.postMessage(peer, rig.ann, QStringLiteral("hello"), post);
        }
        if (!rig.startBound(1200) || !storeRead(rig, rig.bob, kHistory))
            return false;
        if (!rig.openChat(rig.bob))
            return false;
        QQmlComponent component(rig.main->engine());
        component.setData(kSpinner, QUrl(QStringLiteral("qrc:/bench/Spinner.qml")));
        spinner.reset(component.create());
        auto* item = qobject_cast<QQuickItem*>(spinner.get());
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return false;
        }
        item->setParentItem(rig.window()->contentItem());
        probe = std::make_unique<Probe>(rig);
        return true;
    }

    Phase idle(bool veiled = false)
    {
        spinner->setProperty("veil", veiled);
        Phase phase = probe->run([] { return false; }, kFloorMs, 0);
        spinner->setProperty("veil", false);
        return phase;
    }

    // (a) 200 missed messages in each of the 50 conversations, then the
    // catch-up a reconnect starts, to its end and the updates after it.
    Phase catchUp()
    {
        for (int n = 0; n < kMissed; ++n) {
            FakeChatState::Post post;
            post.push = false;
            for (const QString& peer : peers) {
                post.sendTime = nextTime();
                rig.chat.postMessage(peer, rig.ann,
                                     QStringLiteral("missed %1 %2 with a little text").arg(round).arg(n),
                                     post);
            }
        }
        auto* sync =
            dynamic_cast<LiveChatSyncService*>(&rig.main->container().read(chatSyncServiceProvider));
        if (!sync)
            return {};
        TaskProbe<> pass(sync->catchUp());
        Phase phase = probe->run([&] { return pass.done(); }, 60'000, 500);
        phase.ok = phase.ok && pass.succeeded();
        return phase;
    }

    // The frames of n new messages to Ann, spread over the peers in turn.
    QStringList burstFrames(int n, const QString& prefix)
    {
        QStringList frames;
        FakeChatState::Post post;
        post.push = false;
        for (int i = 0; i < n; ++i) {
            post.sendTime = nextTime();
            const QString& peer = peers.at(i % peers.size());
            const auto m = rig.chat.postMessage(peer, rig.ann, prefix + QString::number(i), post);
            if (!m)
                return {};
            frames.append(rig.chat.frameText(*m, rig.ann));
        }
        return frames;
    }

    // (b) The frames pushed evenly over one second; done when the last
    // valid one is stored (the updates it sets off follow in the tail).
    Phase burst(bool bad)
    {
        const QString prefix = QStringLiteral("burst %1%2 ").arg(round).arg(bad ? "b" : "");
        QStringList frames = burstFrames(kBurst, prefix);
        if (frames.size() != kBurst)
            return {};
        if (bad) {
            const QStringList kinds{
                QStringLiteral("{\"type\":\"simple\",\"data\":{\"content\":"),
                QStringLiteral("not json at all"),
                QStringLiteral("{\"type\":\"simple\"}"),
                QStringLiteral("{\"type\":\"simple\",\"data\":{\"id\":1,\"content\":\"lost\"}}"),
                QStringLiteral("[1,2,3]"),
            };
            QStringList mixed;
            for (int i = 0; i < kBurst; ++i) {
                mixed.append(frames.at(i));
                if (i % (kBurst / kBadFrames) == 0)
                    mixed.append(kinds.at((i / 2) % kinds.size()));
            }
            frames = mixed;
        }
        const QList<int> connections = rig.session.connectionsOf(rig.ann);
        if (connections.isEmpty())
            return {};
        const int connection = connections.constLast();
        const QString last = prefix + QString::number(kBurst - 1);
        int sent = 0;
        bool stored = false;
        std::shared_ptr<TaskProbe<QList<Message>>> check;
        const QString lastPeer = peers.at((kBurst - 1) % peers.size());
        Phase phase = probe->run(
            [&] {
                if (sent < frames.size())
                    return false;
                if (check && check->done()) {
                    stored = check->succeeded() && !check->value().isEmpty() &&
                             check->value().constLast().content == last;
                    check.reset();
                }
                if (!stored && !check)
                    check = std::make_shared<TaskProbe<QList<Message>>>(
                        rig.messages().cached(lastPeer, 1));
                return stored;
            },
            60'000, 500,
            [&](qint64 elapsedMs) {
                const qint64 due = std::min<qint64>(frames.size(), (elapsedMs + 1) * frames.size() / 1000);
                while (sent < due)
                    rig.server.ws().push(connection, frames.at(sent++));
            });
        if (!phase.ok)
            std::fprintf(stderr, "sent %d of %d frames to connection %d of %d\n", sent,
                         int(frames.size()), connection, int(connections.size()));
        return phase;
    }

    // (c) From the newest row to 5,000 back at rowsPerSecond, rows measured
    // by the list's own average height.
    Phase scroll()
    {
        QQuickItem* list = rig.chatList();
        if (!list)
            return {};
        const double rowHeight = list->property("contentHeight").toDouble() /
                                 std::max(1, list->property("count").toInt());
        qint64 lastMs = 0;
        const auto topIndex = [list] {
            int index = -1;
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index),
                                      Q_ARG(qreal, list->width() / 2),
                                      Q_ARG(qreal, list->property("contentY").toDouble() + 1));
            return index;
        };
        Phase phase = probe->run([&] { return topIndex() >= kScrollRows; }, 120'000, 500,
                                 [&](qint64 elapsedMs) {
                                     if (elapsedMs == lastMs)
                                         return;
                                     const double step = double(elapsedMs - lastMs) *
                                                         rowsPerSecond / 1000.0 * rowHeight;
                                     lastMs = elapsedMs;
                                     const double origin = list->property("originY").toDouble();
                                     const double y = list->property("contentY").toDouble() - step;
                                     list->setProperty("contentY", std::max(origin, y));
                                 });
        return phase;
    }

    // Back to the newest end with a fresh chat page, as after leaving it.
    bool reopen()
    {
        rig.router().pop();
        rig.runUntil([&] { return rig.chatPage() == nullptr; }, 100000);
        return rig.openChat(rig.bob) && rig.runUntil([&] {
                   QQuickItem* l = rig.chatList();
                   return l && l->property("count").toInt() >= 20;
               });
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

struct Row {
    const char* name;
    std::vector<Phase> runs;
};

void print(const Row& row)
{
    std::vector<double> sl, sp, sc, fl, fp, fc, ms;
    for (const Phase& p : row.runs) {
        sl.push_back(p.stalls.longest);
        sp.push_back(p.stalls.p99);
        sc.push_back(p.stalls.over16);
        fl.push_back(p.frames.longest);
        fp.push_back(p.frames.p99);
        fc.push_back(p.frames.over16);
        ms.push_back(p.ms);
    }
    std::printf("  %-26s %8.0f | %8.1f %8.2f %6.0f | %8.1f %8.2f %6.0f\n", row.name, median(ms),
                median(sl), median(sp), median(sc), median(fl), median(fp), median(fc));
}

} // namespace

int main(int argc, char** argv)
{
    tessaro_host::tuneProcessMemory();
    useOffscreen();
    QApplication app(argc, argv);
    const int runs = countArgument(argc, argv, 3);

    Bench bench;
    if (argc > 2)
        bench.rowsPerSecond = std::max(1, QByteArray(argv[2]).toInt());
    if (!bench.setUp()) {
        std::fprintf(stderr, "the main window did not start with its chats\n");
        return 1;
    }
    Row floorRow{"idle floor", {}};
    Row drawn{"idle, all drawn each frame", {}};
    Row a{"(a) catch-up 50 x 200", {}};
    Row b{"(b) burst 2,000 in 1 s", {}};
    Row bad{"(b) + 1,000 bad frames", {}};
    Row c{"(c) scroll 5,000 back", {}};
    // Which phases run (for profiling one): letters of "abxc", x the bad mix.
    const QByteArray only = qgetenv("STALL_PHASES").isEmpty() ? QByteArray("abxc") : qgetenv("STALL_PHASES");
    bench.idle(); // warm: the first frames after the chat opened
    for (int run = 0; run < runs; ++run) {
        bench.round = run;
        floorRow.runs.push_back(bench.idle());
        drawn.runs.push_back(bench.idle(true));
        for (auto [row, phase] : {std::pair{&a, 0}, std::pair{&b, 1}, std::pair{&bad, 2}}) {
            if (!only.contains("abx"[phase]))
                continue;
            const Phase p = phase == 0 ? bench.catchUp() : bench.burst(phase == 2);
            if (!p.ok) {
                std::fprintf(stderr, "run %d: %s did not complete\n", run + 1, row->name);
                return 1;
            }
            row->runs.push_back(p);
        }
        if (!only.contains('c'))
            continue;
        const Phase p = bench.scroll();
        if (!p.ok) {
            std::fprintf(stderr, "run %d: the scroll did not reach 5,000 back\n", run + 1);
            return 1;
        }
        c.runs.push_back(p);
        if (!bench.reopen()) {
            std::fprintf(stderr, "run %d: the chat did not open again\n", run + 1);
            return 1;
        }
    }
    std::printf("main-thread stalls, wide main window 1200 x 800 (offscreen, software renderer), "
                "median of %d runs; scroll at %d rows/s\n",
                runs, bench.rowsPerSecond);
    std::printf("  %-26s %8s | %-24s | %-24s\n", "", "took ms", "1 ms timer lateness ms",
                "frame gaps ms");
    std::printf("  %-26s %8s | %8s %8s %6s | %8s %8s %6s\n", "phase", "", "longest", "p99", ">16",
                "longest", "p99", ">16");
    print(floorRow);
    print(drawn);
    print(a);
    print(b);
    print(bad);
    print(c);
    bench.rig.stop();
    return 0;
}
