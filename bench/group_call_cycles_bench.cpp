// What group calls leave behind: ten join-and-leave cycles of a three-member
// call in one process, the resident memory and the thread count after each
// leave. A shares a 320x240 picture, B and C see it and everyone hears
// everyone; then all three leave and their rooms go.
//
// The members run the client's whole media stack (SfuRoom over SfuApi and
// the fake SFU's paths, WebrtcSfuPeerConnection, WebrtcSfuLocalMedia with
// test sources; tests/support GroupCallMediaRig) on real time, ICE on
// 127.0.0.1 only; the forwarding SFU runs in the same process. The process is
// set up as the host sets up its own (tuneProcessMemory).
//
// Beside each reading, malloc's memory in use and the free memory it holds:
// a call that left something behind raises the first; freed memory the
// heap keeps (spread over the media threads' arenas) raises only the second.
// The threads the first call starts and the process keeps are named at the
// end.
//
// Usage: bench_group_call_cycles [cycles] [seconds in each call]
#include "run_to_end.h"
#include "core/util/clock.h"
#include "core/util/scheduler.h"
#include "core/webrtc/peer_connection.h"
#include "group_call_media_rig.h"
#include "proc_status.h"
#include "process_memory.h"
#include "sfu_forwarder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <stdexcept>

using namespace tessaro;
using Member = tessaro::test::GroupCallMediaRig::Member;

namespace {

constexpr int kWait = 30'000;
// Audible: the decoded sound's RMS above this (the quiet tone reads -23 dB).
constexpr double kAudibleDb = -40;

struct Reading {
    long rssKb = -1;
    long threads = -1;
    long heapUsedKb = -1;
    long heapFreeKb = -1;
};

Reading readProcess()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = status.readAll();
    const struct mallinfo2 heap = mallinfo2();
    return {procStatusField(text, "VmRSS:"), procStatusField(text, "Threads:"),
            long(heap.uordblks / 1024), long(heap.fordblks / 1024)};
}

// The process's threads by name -> count.
QMap<QString, int> threadNames()
{
    QMap<QString, int> names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            ++names[QString::fromUtf8(comm.readAll().trimmed())];
    }
    return names;
}

// "name x count" of the threads in `now` beyond those in `before`.
QString threadsBeyond(const QMap<QString, int>& now, const QMap<QString, int>& before)
{
    QStringList out;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (const int more = it.value() - before.value(it.key()); more > 0)
            out << QStringLiteral("%1 x%2").arg(it.key()).arg(more);
    }
    return out.isEmpty() ? QStringLiteral("none") : out.join(QStringLiteral(", "));
}

void printReading(const QString& label, const Reading& r)
{
    std::printf("%-16s %12ld %8ld %16ld %16ld\n", qPrintable(label), r.rssKb, r.threads,
                r.heapUsedKb, r.heapFreeKb);
    std::fflush(stdout);
}

void runStep(QCoro::Task<> task, const char* what)
{
    runToEnd(std::move(task), [](const auto& done) { return QTest::qWaitFor(done, kWait); }, what);
}

bool seesAndHears(const Member& viewer, const Member& sharer)
{
    const auto sound = [&] {
        WebrtcSfuPeerConnection* side = viewer.receiveSide();
        return side && side->peerConnection()
                   ? side->peerConnection()->counters().remoteAudioLevelDb
                   : -200.0;
    };
    const qint64 before = viewer.framesOf(sharer.userId()).count;
    return QTest::qWaitFor(
        [&] { return viewer.framesOf(sharer.userId()).count > before + 5 && sound() > kAudibleDb; },
        kWait);
}

// Everything the leave handed to the event loop (deferred deletes, queued
// closes) has run, and the process's thread count held still for half a
// second: GStreamer's streaming threads end as their pipelines stop.
void settle(const test::GroupCallMediaRig& rig)
{
    QTest::qWaitFor([&] { return rig.forwarder->elementCount() == 0; }, kWait);
    QElapsedTimer still;
    still.start();
    long threads = readProcess().threads;
    QElapsedTimer total;
    total.start();
    while (still.elapsed() < 500 && total.elapsed() < kWait) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
        const long now = readProcess().threads;
        if (now != threads) {
            threads = now;
            still.restart();
        }
    }
}

void call(test::GroupCallMediaRig& rig, const QString& roomId, int seconds)
{
    Member& a = rig.members.front();
    Member& b = *std::next(rig.members.begin());
    Member& c = rig.members.back();
    for (Member* m : {&a, &b, &c}) {
        m->enter(roomId);
        runStep(m->room->join(), "a join");
    }
    runStep(a.room->startScreenShare(std::nullopt, false), "the share");
    // Those who came first pick up those who came after.
    for (Member* m : {&a, &b, &c})
        runStep(m->room->refreshRoomState(), "a refresh");
    if (!seesAndHears(b, a) || !seesAndHears(c, a))
        throw std::runtime_error("the room showed no picture or stayed silent");
    QTest::qWait(seconds * 1000);
    for (Member* m : {&a, &b, &c}) {
        runStep(m->room->leave(), "a leave");
        runStep(m->room->dispose(), "a dispose");
    }
}

} // namespace

int main(int argc, char** argv)
{
    tessaro_host::tuneProcessMemory();
    QGuiApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    const int seconds = argc > 2 ? std::max(0, atoi(argv[2])) : 3;

    TimerScheduler memberTime;
    const SystemClock clock;
    TimerScheduler mediaTime;
    test::GroupCallMediaRig rig(memberTime, clock, mediaTime);
    if (!rig.start()) {
        std::fprintf(stderr, "the fake server did not start\n");
        return 1;
    }
    rig.addMember(QStringLiteral("a"), 440, 0.5);
    rig.addMember(QStringLiteral("b"), 660, 0.1);
    rig.addMember(QStringLiteral("c"), 550, 0.05);
    // What the process starts once and keeps, whatever the calls: GStreamer
    // and its plug-ins, and each member's network access (its threads start
    // with its first request). Started before the first reading.
    (void)ensureGstreamerReady();
    const QString roomId = QStringLiteral("bench");
    try {
        for (Member& m : rig.members)
            runStep([](SfuApi* api, QString id) -> QCoro::Task<> { co_await api->roomState(id); }(
                        m.client.api.get(), roomId),
                    "a first request");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "group call cycles benchmark failed: %s\n", e.what());
        return 1;
    }
    settle(rig);
    const Reading before = readProcess();
    const QMap<QString, int> threadsBefore = threadNames();
    std::printf("Ten join-and-leave cycles of a three-member group call (A shares a 320x240 "
                "picture, B and C see it, everyone hears everyone, %d s in the call), the "
                "members and the forwarding SFU in one process\n",
                seconds);
    std::printf("%-16s %12s %8s %16s %16s\n", "", "VmRSS (kB)", "threads", "heap used (kB)",
                "heap free (kB)");
    printReading(QStringLiteral("before"), before);
    QList<Reading> after;
    try {
        for (int i = 1; i <= cycles; ++i) {
            // One group's calls, one after the other.
            call(rig, roomId, seconds);
            // The fake server's log of requests is the fixture's, not a member's.
            rig.server.clearRecords();
            settle(rig);
            after.append(readProcess());
            printReading(QStringLiteral("after leave %1").arg(i), after.last());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "group call cycles benchmark failed: %s\n", e.what());
        return 1;
    }
    const Reading& second = after[1];
    const Reading& last = after.last();
    const double growth = 100.0 * double(last.rssKb - second.rssKb) / double(second.rssKb);
    std::printf("Resident memory from the second leave to the last: %+.1f %% (%+ld kB, %.1f kB "
                "a cycle); goal: under 5 %%\n",
                growth, last.rssKb - second.rssKb,
                double(last.rssKb - second.rssKb) / double(after.size() - 2));
    std::printf("Threads before the first call %ld, after the last leave %ld; goal: the same\n",
                before.threads, last.threads);
    std::printf("Heap in use from the second leave to the last: %+ld kB; free memory the heap "
                "holds: %+ld kB\n",
                last.heapUsedKb - second.heapUsedKb, last.heapFreeKb - second.heapFreeKb);
    std::printf("Threads after the last leave that were not there before the first call: %s\n",
                qPrintable(threadsBeyond(threadNames(), threadsBefore)));
    return 0;
}
