// The chat page in the real main window (offscreen, software renderer,
// against the fake messaging server): the time from pushing its route to the
// first frame that shows its rows, for a conversation of 100,000 stored
// messages beside one of 20 (it should be flat; both opened from the same
// state, taking turns); then scrolling back through
// 5,000 messages, a page at a time (scrolled to the top until the older page
// shows): the frame time of each page, a page 5,000 back against one 100
// back (flat: a page costs the same however far back the list reaches), and
// the resident memory the first 2,000 grew by.
// Beside it, in the same run and the same process, the floor: a bare
// ListView of plain text rows over the same messages, read from the same
// store a page at a time by key (only the older page, never the history
// again). Medians of several runs, and the ratio.

#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "data/db/app_database.h"
#include "data/db/message_dao.h"
#include "data/model/message.h"
#include "data/repo/message_repository.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_view_model.h"
#include "bare_chat_list.h"
#include "frame_wait.h"
#include "main_window_rig.h"
#include "qml_harness.h"
#include "task_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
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

constexpr int kMessages = 100'000;
constexpr int kSmall = 20;
constexpr int kPagesBack = 250; // 5,000 messages
constexpr int kMemoryPages = 100; // the memory measured over the first 2,000
// The pages compared for flatness: the first ten (20 to 220 back, around 100
// back) and the last ten (4,820 to 5,020 back).
constexpr int kFlatPages = 10;

// Resident memory of this process, in KiB (Linux).
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Timing {
    double firstFrame = -1;
    std::vector<double> pages;
    long grownKiB = 0;
};

Timing runPage(MainWindowRig& rig, const QString& peer, int pagesBack)
{
    Timing timing;
    QElapsedTimer timer;
    timer.start();
    rig.router().push(QStringLiteral("/message/chat?id=") + peer);
    if (!untilFrame(rig, rig.window(), [&] {
            ChatViewModel* m = rig.chatModel();
            QQuickItem* list = rig.chatList();
            return m && m->ready() && list && list->property("count").toInt() >= 20;
        }))
        return timing;
    timing.firstFrame = double(timer.nsecsElapsed()) / 1e6;
    const long startKiB = residentKiB();
    for (int i = 0; i < pagesBack; ++i) {
        const int before = rig.chatList()->property("count").toInt();
        timer.restart();
        rig.scrollToTop();
        if (!untilFrame(rig, rig.window(),
                        [&] { return rig.chatList()->property("count").toInt() > before; }))
            return timing;
        timing.pages.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (i + 1 == kMemoryPages)
            timing.grownKiB = residentKiB() - startKiB;
    }
    rig.router().pop();
    rig.runUntil([&] { return rig.chatPage() == nullptr; });
    return timing;
}

template <typename T> T awaited(MainWindowRig& rig, QCoro::Task<T> task)
{
    auto probe = TaskProbe(std::move(task));
    rig.runUntil([&] { return probe.done(); });
    return probe.done() ? probe.value() : T{};
}

// Message texts newest first, as the list shows them from its bottom up.
void appendNewestFirst(QStringList& texts, const QList<Message>& oldestFirst)
{
    for (auto m = oldestFirst.crbegin(); m != oldestFirst.crend(); ++m)
        texts.append(m->content);
}

Timing runBare(MainWindowRig& rig, const QString& peer, int pagesBack)
{
    Timing timing;
    QStringListModel rows;
    AppDatabase& db = rig.main->container().read(appDatabaseProvider);
    QElapsedTimer timer;
    timer.start();
    QList<Message> page = awaited(rig, MessageDao::messagesFor(db, peer, 20));
    QStringList texts;
    appendNewestFirst(texts, page);
    rows.setStringList(texts);
    QQmlComponent component(rig.main->engine());
    component.setData(kBare, QUrl(QStringLiteral("qrc:/bench/BareChat.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("rows"), QVariant::fromValue(static_cast<QObject*>(&rows))}}));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return timing;
    }
    QQuickItem* list = findItem(window, QStringLiteral("list"));
    if (!list || !untilFrame(rig, window, [&] { return list->property("count").toInt() >= 20; }))
        return timing;
    timing.firstFrame = double(timer.nsecsElapsed()) / 1e6;
    const long startKiB = residentKiB();
    for (int i = 0; i < pagesBack && !page.isEmpty(); ++i) {
        const int before = rows.rowCount();
        timer.restart();
        list->setProperty("contentY", list->property("originY").toDouble());
        // Only the page older than the oldest row held, by its key: the
        // least a page back can read, whatever the history already loaded.
        page = awaited(
            rig, MessageDao::messagesBefore(db, peer, MessageCursor::of(page.constFirst()), 20));
        texts.clear();
        appendNewestFirst(texts, page);
        rows.insertRows(before, int(texts.size()));
        for (int r = 0; r < texts.size(); ++r)
            rows.setData(rows.index(before + r), texts.at(r));
        if (!untilFrame(rig, window, [&] { return list->property("count").toInt() > before; }))
            return timing;
        timing.pages.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (i + 1 == kMemoryPages)
            timing.grownKiB = residentKiB() - startKiB;
    }
    return timing;
}

// What a left page leaves behind (its items' deferred deletion, the
// engine's garbage) is done now, so that it lands on no measured open.
void settle(MainWindowRig& rig)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    rig.main->engine()->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    untilFrame(rig, rig.window(), [] { return true; });
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1
                          : values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}
double median(std::vector<double> values)
{
    return quantile(std::move(values), 0.5);
}

// Stores n messages of from to Ann at once, read, as if read before.
bool store(MainWindowRig& rig, const QString& from, int n)
{
    QList<Message> stored;
    for (const FakeChatState::Message& m : rig.postQuietly(from, rig.ann, n)) {
        Message message = Message::fromServerJson(rig.chat.messageMap(m, rig.ann), from);
        message.isRead = 1;
        stored.append(message);
    }
    AppDatabase& db = rig.main->container().read(appDatabaseProvider);
    auto fill = TaskProbe(MessageDao::upsertMessages(db, stored));
    return rig.runUntil([&] { return fill.done(); }) && fill.value().inserted() == n;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    MainWindowRig rig;
    rig.addPeople();
    rig.chat.addFriends(rig.ann, rig.bob);
    rig.chat.addFriends(rig.ann, rig.carol);
    rig.chat.openConversation(rig.ann, rig.bob);
    rig.chat.openConversation(rig.ann, rig.carol);
    if (!rig.startBound(500)) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    if (!store(rig, rig.bob, kMessages) || !store(rig, rig.carol, kSmall)) {
        std::fprintf(stderr, "the store was not filled\n");
        return 1;
    }

    // Once, unmeasured: the first chat page compiles its QML.
    runPage(rig, rig.carol, 0);
    settle(rig);

    std::vector<double> ourFirst, smallFirst, ourPage, bareFirst, barePage, ourGrown, bareGrown;
    std::vector<double> nearPage, farPage;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so drift in the machine's load hits both alike.
        const Timing bare = runBare(rig, rig.bob, kPagesBack);
        settle(rig);
        // The two first frames from the same state: each opens with nothing
        // left over from the chat before it, and they take turns going first.
        Timing large;
        Timing small;
        for (const bool largeNow : {i % 2 == 0, i % 2 != 0}) {
            (largeNow ? large : small) = runPage(rig, largeNow ? rig.bob : rig.carol, 0);
            settle(rig);
        }
        const Timing ours = runPage(rig, rig.bob, kPagesBack);
        settle(rig);
        if (large.firstFrame < 0 || bare.firstFrame < 0 || small.firstFrame < 0 ||
            int(ours.pages.size()) != kPagesBack || int(bare.pages.size()) != kPagesBack) {
            std::fprintf(stderr, "run %d did not complete\n", i + 1);
            return 1;
        }
        ourFirst.push_back(large.firstFrame);
        smallFirst.push_back(small.firstFrame);
        bareFirst.push_back(bare.firstFrame);
        ourPage.insert(ourPage.end(), ours.pages.begin(), ours.pages.end());
        barePage.insert(barePage.end(), bare.pages.begin(), bare.pages.end());
        nearPage.push_back(
            median(std::vector<double>(ours.pages.begin(), ours.pages.begin() + kFlatPages)));
        farPage.push_back(
            median(std::vector<double>(ours.pages.end() - kFlatPages, ours.pages.end())));
        std::printf("run %d: a page ~100 back %.1f ms, ~5,000 back %.1f ms (%.2fx)\n", i + 1,
                    nearPage.back(), farPage.back(), farPage.back() / nearPage.back());
        ourGrown.push_back(double(ours.grownKiB) / 1024.0);
        bareGrown.push_back(double(bare.grownKiB) / 1024.0);
    }
    std::printf("chat page, median of %d runs (offscreen, software renderer; waits include the "
                "rig's quiet turns on both sides)\n",
                runs);
    std::printf("  %-44s %10s %10s %7s\n", "measure", "page", "floor", "ratio");
    const auto row = [](const char* name, double ours, double floor) {
        std::printf("  %-44s %10.1f %10.1f %7.2f\n", name, ours, floor,
                    floor > 0 ? ours / floor : 0.0);
    };
    row("first frame ms: 100,000 stored vs 20 (flat)", median(ourFirst), median(smallFirst));
    row("first frame ms: 100,000 stored vs bare list", median(ourFirst), median(bareFirst));
    row("page back to its frame ms, median", median(ourPage), median(barePage));
    row("page back to its frame ms, 95th percentile", quantile(ourPage, 0.95),
        quantile(barePage, 0.95));
    row("a page 5,000 back vs a page 100 back ms (flat)", median(farPage), median(nearPage));
    row("memory grown over 2,000 messages MiB", median(ourGrown), median(bareGrown));
    rig.stop();
    return 0;
}
