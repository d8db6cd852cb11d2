// A chat across a hole in its stored history: the real main window
// (offscreen, software renderer, wide layout at 1200 x 800) signed in against
// the fake messaging server with Bob's chat open, 30 of his messages stored;
// Ann's socket drops and 5,000 of Bob's messages come meanwhile. Measured:
//   (a) the time from the reconnect (the server's new connection from Ann)
//       to the frame that shows the newest message in the open chat;
//   (b) the chat then scrolled from its newest message to its oldest, across
//       the hole the catch-up left above the stored rows: each page's time
//       from the scroll to the top to the frame that shows it (the store's
//       pages, and the hole's, asked from the server), and the main thread's
//       longest block (the lateness of a 1 ms timer) over the whole scroll.
// Goals: (a) within 1 s on loopback; (b) no block over 50 ms. Floors, in the
// same run: (a) the requests the client made from the reconnect to that
// chat's newest page, replayed one after the other by a bare
// QNetworkAccessManager; (b) the same pages, each given to a bare
// bottom-to-top ListView of plain rows to its frame, a hole's page after the
// same request replayed; and the longest block of the same window resting
// for 2 s with the chat open. Medians of the runs.

#include "core/platform/window_context.h"
#include "domain/chat/chat_sync_service.h"
#include "domain/chat/live_chat_sync_service.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_view_model.h"
#include "bare_chat_list.h"
#include "frame_wait.h"
#include "http_replay.h"
#include "main_thread_probe.h"
#include "main_window_rig.h"
#include "offscreen_home.h"
#include "process_memory.h"
#include "qml_harness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr int kStored = 30;
constexpr int kMissed = 5'000;
constexpr qint64 kLimitMs = 120'000;
constexpr double kReconnectGoalMs = 1'000;
constexpr double kBlockGoalMs = 50;

// One page the chat took in: its rows (how many the list held before and
// after) and, for a page of the hole, the request that brought it.
struct Page {
    int before = 0;
    int after = 0;
    std::optional<RecordedRequest> request;
    double ms = 0;
};

struct Run {
    double reconnect = -1;
    double reconnectFloor = -1;
    std::vector<double> storePages;
    std::vector<double> holePages;
    std::vector<double> storeFloor;
    std::vector<double> holeFloor;
    double longestBlock = -1;
    double restingBlock = -1;
    Figures blocks;
};

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1
                          : values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

// The chat's message rows, oldest first. (The page's items are looked up
// once: a search of the window's items at every tick would be the
// benchmark's own stall.)
QStringList shownTexts(ChatViewModel* model)
{
    QStringList texts;
    for (const ChatRow& row : model->items()->rows()) {
        if (!row.divider)
            texts.prepend(row.message.content);
    }
    return texts;
}

int shownCount(ChatViewModel* model)
{
    int count = 0;
    for (const ChatRow& row : model->items()->rows())
        count += row.divider ? 0 : 1;
    return count;
}

struct Bench {
    MainWindowRig rig;
    QNetworkAccessManager network;
    QStringList all;

    bool setUp()
    {
        rig.desktop = true;
        rig.addPeople();
        if (!rig.chat.addFriends(rig.ann, rig.bob) || !rig.chat.openConversation(rig.ann, rig.bob) ||
            !rig.startBound(1200) ||
            !rig.store(rig.postQuietly(rig.bob, rig.ann, kStored, QStringLiteral("old ")), rig.bob))
            return false;
        rig.chat.markRead(rig.ann, rig.bob);
        return rig.openChat(rig.bob);
    }

    // The socket drops, the messages come, and the client reconnects; (a).
    bool reconnect(Probe& probe, Run& run)
    {
        const int connections = rig.server.ws().connectionCount();
        for (int connection : rig.session.connectionsOf(rig.ann))
            rig.server.ws().drop(connection);
        FakeChatState::Post quiet;
        quiet.push = false;
        const qint64 base = rig.harness.clock().nowMs() + 1;
        QString last;
        for (int i = 1; i <= kMissed; ++i) {
            last = QStringLiteral("missed %1").arg(i);
            quiet.sendTime = base + i;
            if (!rig.chat.postMessage(rig.bob, rig.ann, last, quiet))
                return false;
        }
        for (const FakeChatState::Message& m : rig.chat.messages())
            all.append(m.content);
        if (!probe.run([&] { return rig.server.ws().connectionCount() > connections; }, kLimitMs, 0)
                 .ok)
            return false;
        const int mark = int(rig.server.requests().size());
        int frames = 0;
        int seenAt = -1;
        const auto counting = QObject::connect(rig.window(), &QQuickWindow::frameSwapped,
                                               rig.window(), [&] { ++frames; });
        ChatViewModel* model = rig.chatModel();
        const Phase shown = probe.run(
            [&] {
                const QList<ChatRow>& rows = model->items()->rows();
                if (seenAt < 0 && !rows.isEmpty() && rows.first().message.content == last) {
                    seenAt = frames;
                    rig.window()->update();
                }
                return seenAt >= 0 && frames > seenAt;
            },
            kLimitMs, 0);
        QObject::disconnect(counting);
        if (!shown.ok)
            return false;
        run.reconnect = shown.ms;
        // The requests up to the chat's newest page.
        QList<RecordedRequest> asked;
        for (const RecordedRequest& r : rig.server.requests()) {
            if (r.index < mark)
                continue;
            asked.append(r);
            if (r.path == FakeChatState::messageListPath &&
                r.json.toObject().value(QStringLiteral("toContactId")).toString() == rig.bob)
                break;
        }
        run.reconnectFloor = replay(network, rig.server, asked);
        // The rest of the catch-up, untimed.
        auto* sync =
            dynamic_cast<LiveChatSyncService*>(&rig.main->container().read(chatSyncServiceProvider));
        return sync && probe
                           .run([&] { return sync->catchUpsRunning() == 0 && !sync->isCatchingUp(); },
                                kLimitMs, 500)
                           .ok;
    }

    // (b): page by page to the oldest message, each scroll to the top
    // waiting for the page it brings.
    bool scroll(Probe& probe, Run& run, QList<Page>& pages)
    {
        QQuickItem* list = rig.chatList();
        ChatViewModel* model = rig.chatModel();
        // Rows, dividers included: what grows with each page.
        const auto rowCount = [model] { return int(model->items()->rows().size()); };
        int rowsBefore = 0;
        int frames = 0;
        const auto counting = QObject::connect(rig.window(), &QQuickWindow::frameSwapped,
                                               rig.window(), [&] { ++frames; });
        QElapsedTimer timer;
        bool waiting = false;
        int seenAt = -1;
        int asked = 0;
        Page page;
        const auto toTop = [&] {
            const double top = list->property("originY").toDouble();
            if (list->property("contentY").toDouble() == top)
                list->setProperty("contentY", top + 1);
            list->setProperty("contentY", top);
        };
        bool end = false;
        const Phase phase = probe.run(
            [&] { return end; }, kLimitMs, 0,
            [&](qint64) {
                if (!waiting) {
                    if ((end = shownCount(model) == all.size()))
                        return;
                    page = Page{shownCount(model), 0, std::nullopt, 0};
                    rowsBefore = rowCount();
                    asked = int(rig.server.requests().size());
                    seenAt = -1;
                    waiting = true;
                    timer.start();
                    toTop();
                    return;
                }
                if (seenAt < 0 && rowCount() > rowsBefore) {
                    seenAt = frames;
                    rig.window()->update();
                }
                if (seenAt >= 0 && frames > seenAt) {
                    page.ms = double(timer.nsecsElapsed()) / 1e6;
                    page.after = shownCount(model);
                    for (const RecordedRequest& r : rig.server.requests().mid(asked)) {
                        if (r.path == FakeChatState::messageListPath)
                            page.request = r;
                    }
                    (page.request ? run.holePages : run.storePages).push_back(page.ms);
                    pages.append(page);
                    waiting = false;
                } else if (!model->loadingHistory() && seenAt < 0 &&
                           timer.elapsed() > 50) {
                    // The scroll asked nothing (the list had not moved): again.
                    toTop();
                    timer.start();
                }
            });
        QObject::disconnect(counting);
        run.longestBlock = phase.stalls.longest;
        run.blocks = phase.stalls;
        return phase.ok && shownTexts(model) == all;
    }

    // The floor of (b): the same pages given to a bare list, a hole's page
    // after its request replayed.
    bool floorPages(const QList<Page>& pages, Run& run)
    {
        QStringListModel rows;
        QQmlComponent component(rig.main->engine());
        component.setData(kBare, QUrl(QStringLiteral("qrc:/bench/BareChat.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{QStringLiteral("rows"), QVariant::fromValue(static_cast<QObject*>(&rows))}}));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QQuickItem* list = window ? findItem(window, QStringLiteral("list")) : nullptr;
        if (!list) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return false;
        }
        window->resize(1200, 800);
        // The rows the chat showed before its first page, newest first.
        QStringList newest;
        for (int i = 0; i < pages.first().before; ++i)
            newest.append(all.at(all.size() - 1 - i));
        rows.setStringList(newest);
        if (!untilFrame(rig, window, [&] { return list->property("count").toInt() > 0; }))
            return false;
        for (const Page& page : pages) {
            QElapsedTimer timer;
            timer.start();
            list->setProperty("contentY", list->property("originY").toDouble());
            if (page.request && replay(network, rig.server, {*page.request}) < 0)
                return false;
            const int at = rows.rowCount();
            rows.insertRows(at, page.after - page.before);
            for (int i = page.before; i < page.after; ++i)
                rows.setData(rows.index(at + i - page.before), all.at(all.size() - 1 - i));
            if (!untilFrame(rig, window,
                            [&] { return list->property("count").toInt() == page.after; }))
                return false;
            (page.request ? run.holeFloor : run.storeFloor)
                .push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        return true;
    }
};

void printRow(const char* name, const std::vector<double>& ours, const std::vector<double>& floor)
{
    const double a = quantile(ours, 0.5);
    const double b = quantile(floor, 0.5);
    std::printf("  %-58s %9.1f %9.1f %7.2f\n", name, a, b, b > 0 ? a / b : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    tessaro_host::tuneProcessMemory();
    useOffscreen();
    QApplication app(argc, argv);
    const int runs = countArgument(argc, argv, 3);

    std::vector<double> reconnect, reconnectFloor, storeMedian, holeMedian, storeP95, holeP95,
        storeFloor, holeFloor, blocks, resting;
    std::vector<double> storeFloorP95, holeFloorP95;
    for (int i = 0; i < runs; ++i) {
        Run run;
        QList<Page> pages;
        auto bench = std::make_unique<Bench>();
        if (!bench->setUp()) {
            std::fprintf(stderr, "run %d: the main window did not start with Bob's chat open\n",
                         i + 1);
            return 1;
        }
        {
            Probe probe(bench->rig);
            // The floor of the longest block: the window resting, the chat open.
            const Phase rest = probe.run([] { return false; }, 2'000, 0);
            run.restingBlock = rest.stalls.longest;
            if (!bench->reconnect(probe, run)) {
                std::fprintf(stderr, "run %d: the newest page did not show\n", i + 1);
                return 1;
            }
            if (!bench->scroll(probe, run, pages)) {
                std::fprintf(stderr, "run %d: the chat did not show every message in order\n",
                             i + 1);
                return 1;
            }
        }
        if (pages.isEmpty() || !bench->floorPages(pages, run)) {
            std::fprintf(stderr, "run %d: the floor's pages did not show\n", i + 1);
            return 1;
        }
        bench->rig.stop();
        reconnect.push_back(run.reconnect);
        reconnectFloor.push_back(run.reconnectFloor);
        storeMedian.push_back(quantile(run.storePages, 0.5));
        holeMedian.push_back(quantile(run.holePages, 0.5));
        storeP95.push_back(quantile(run.storePages, 0.95));
        holeP95.push_back(quantile(run.holePages, 0.95));
        storeFloor.push_back(quantile(run.storeFloor, 0.5));
        holeFloor.push_back(quantile(run.holeFloor, 0.5));
        storeFloorP95.push_back(quantile(run.storeFloor, 0.95));
        holeFloorP95.push_back(quantile(run.holeFloor, 0.95));
        blocks.push_back(run.longestBlock);
        resting.push_back(run.restingBlock);
        std::printf("run %d: reconnect to the newest page %.1f ms; %zu store pages, %zu hole "
                    "pages; blocks over the scroll: longest %.1f ms, 99th percentile %.1f ms, "
                    "%d over 16 ms; resting: longest %.1f ms\n",
                    i + 1, run.reconnect, run.storePages.size(), run.holePages.size(),
                    run.longestBlock, run.blocks.p99, run.blocks.over16, run.restingBlock);
    }
    std::printf("a chat of %d stored messages with %d missed across a hole, wide main window "
                "1200 x 800 (offscreen), medians of %d runs\n",
                kStored, kMissed, runs);
    std::printf("  %-58s %9s %9s %7s\n", "measure (ms)", "chat", "floor", "ratio");
    printRow("reconnect to the newest page on screen", reconnect, reconnectFloor);
    printRow("a page of the store to its frame, median", storeMedian, storeFloor);
    printRow("a page of the store to its frame, 95th percentile", storeP95, storeFloorP95);
    printRow("a page of the hole to its frame, median", holeMedian, holeFloor);
    printRow("a page of the hole to its frame, 95th percentile", holeP95, holeFloorP95);
    printRow("longest main-thread block over the scroll", blocks, resting);
    std::printf("  goal: the newest page within %.0f ms: %s; no block over %.0f ms: %s\n",
                kReconnectGoalMs, quantile(reconnect, 0.5) <= kReconnectGoalMs ? "met" : "missed",
                kBlockGoalMs, quantile(blocks, 0.5) <= kBlockGoalMs ? "met" : "missed");
    return 0;
}
