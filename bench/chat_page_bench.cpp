// The chat page of a conversation of 10,000 stored messages in the real main
// window (offscreen, software renderer, against the fake messaging server):
// the time from pushing its route to the first frame that shows its rows,
// and the time of each page back (scrolled to the top until the older page
// shows). Beside it, in the same run and the same process, the floor: a bare
// ListView of plain text rows over the same messages, read from the same
// store page by page. Medians of several runs, and the ratio.

#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "data/db/app_database.h"
#include "data/db/message_dao.h"
#include "data/model/message.h"
#include "data/repo/message_repository.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_view_model.h"
#include "main_window_rig.h"
#include "qml_harness.h"
#include "task_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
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

constexpr int kMessages = 10'000;
constexpr int kPagesBack = 5;

// The floor: the newest message at the bottom, one plain line per row.
const char* const kBare = R"QML(
import QtQuick
Window {
    width: 500; height: 800; visible: true
    property var rows
    ListView {
        objectName: "list"
        anchors.fill: parent
        verticalLayoutDirection: ListView.BottomToTop
        model: rows
        delegate: Rectangle {
            required property string display
            width: ListView.view.width
            height: 56
            color: "#FFEDEDED"
            Rectangle {
                x: 60; y: 8; radius: 6; color: "white"
                width: line.implicitWidth + 24; height: 40
                Text { id: line; x: 12; y: 10; text: display; font.pixelSize: 15 }
            }
        }
    }
}
)QML";

struct Timing {
    double firstFrame = -1;
    std::vector<double> pages;
};

// Runs until done() holds, then until the window has swapped one more frame.
bool untilFrame(MainWindowRig& rig, QQuickWindow* window, const std::function<bool()>& done)
{
    int frames = 0;
    const auto connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    bool ok = rig.runUntil(done);
    if (ok) {
        const int before = frames;
        window->update();
        ok = runEventsUntil([&] { return frames > before; }, 1'000'000);
    }
    QObject::disconnect(connection);
    return ok;
}

Timing runPage(MainWindowRig& rig, const QString& peer)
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
    for (int i = 0; i < kPagesBack; ++i) {
        const int before = rig.chatList()->property("count").toInt();
        timer.restart();
        rig.scrollToTop();
        if (!untilFrame(rig, rig.window(),
                        [&] { return rig.chatList()->property("count").toInt() > before; }))
            return timing;
        timing.pages.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    rig.router().pop();
    rig.runUntil([&] { return rig.chatPage() == nullptr; });
    return timing;
}

QStringList contents(MainWindowRig& rig, const QString& peer, int limit)
{
    auto probe = TaskProbe(rig.messages().cached(peer, limit));
    rig.runUntil([&] { return probe.done(); });
    QStringList out;
    if (probe.done()) {
        for (const Message& m : probe.value())
            out.append(m.content);
    }
    return out;
}

Timing runBare(MainWindowRig& rig, const QString& peer)
{
    Timing timing;
    QStringListModel rows;
    QElapsedTimer timer;
    timer.start();
    rows.setStringList(contents(rig, peer, 20));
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
    for (int i = 0; i < kPagesBack; ++i) {
        const int before = rows.rowCount();
        timer.restart();
        list->setProperty("contentY", list->property("originY").toDouble());
        // One page more from the store, as the chat page reads it.
        const QStringList more = contents(rig, peer, before + 20);
        rows.insertRows(before, int(more.size()) - before);
        for (int r = before; r < more.size(); ++r)
            rows.setData(rows.index(r), more.at(r));
        if (!untilFrame(rig, window, [&] { return list->property("count").toInt() > before; }))
            return timing;
        timing.pages.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return timing;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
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
    rig.chat.openConversation(rig.ann, rig.bob);
    if (!rig.startBound(500)) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    // The conversation, stored as if it had been read before: one batch.
    QList<Message> stored;
    for (const FakeChatState::Message& m : rig.postQuietly(rig.bob, rig.ann, kMessages)) {
        Message message = Message::fromServerJson(rig.chat.messageMap(m, rig.ann), rig.bob);
        message.isRead = 1;
        stored.append(message);
    }
    AppDatabase& db = rig.main->container().read(appDatabaseProvider);
    auto fill = TaskProbe(MessageDao::upsertMessages(db, stored));
    if (!rig.runUntil([&] { return fill.done(); }) || fill.value().inserted() != kMessages) {
        std::fprintf(stderr, "the store was not filled\n");
        return 1;
    }

    std::vector<double> ourFirst, ourPage, bareFirst, barePage;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so drift in the machine's load hits both alike.
        const Timing bare = runBare(rig, rig.bob);
        const Timing ours = runPage(rig, rig.bob);
        if (ours.firstFrame < 0 || bare.firstFrame < 0 || int(ours.pages.size()) != kPagesBack ||
            int(bare.pages.size()) != kPagesBack) {
            std::fprintf(stderr, "run %d did not complete\n", i + 1);
            return 1;
        }
        ourFirst.push_back(ours.firstFrame);
        bareFirst.push_back(bare.firstFrame);
        ourPage.insert(ourPage.end(), ours.pages.begin(), ours.pages.end());
        barePage.insert(barePage.end(), bare.pages.begin(), bare.pages.end());
    }
    std::printf("chat page of %d stored messages, median of %d runs (offscreen, software renderer)\n",
                kMessages, runs);
    std::printf("  %-34s %10s %10s %7s\n", "measure", "page ms", "bare ms", "ratio");
    const auto row = [](const char* name, double ours, double bare) {
        std::printf("  %-34s %10.1f %10.1f %7.2f\n", name, ours, bare, bare > 0 ? ours / bare : 0.0);
    };
    row("open to the first frame", median(ourFirst), median(bareFirst));
    row("one page back to its frame", median(ourPage), median(barePage));
    rig.stop();
    return 0;
}
